#!/bin/sh
echo "starting VI VODO"
