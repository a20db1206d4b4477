#!/bin/sh
echo "starting Loop Station"
