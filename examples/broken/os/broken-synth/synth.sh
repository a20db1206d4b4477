#!/bin/sh
echo "starting Broken Synth"
