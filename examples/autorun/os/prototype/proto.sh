#!/bin/sh
echo "starting the prototype"
