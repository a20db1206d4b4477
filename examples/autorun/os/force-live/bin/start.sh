#!/bin/sh
echo "starting Force Live 3.2.1"
