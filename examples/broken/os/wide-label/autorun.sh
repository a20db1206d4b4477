#!/bin/sh
echo "starting Wide Label"
