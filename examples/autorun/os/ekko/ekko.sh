#!/bin/sh
echo "starting Ekko Delay Lab"
