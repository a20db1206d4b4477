#!/bin/sh
echo "starting Tracker du Nörd"
