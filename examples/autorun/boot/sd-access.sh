#!/bin/sh
echo "sharing the SD card over USB"
