#!/bin/sh
echo "starting VX FX"
