#!/bin/sh
echo "starting Vintage Rack"
