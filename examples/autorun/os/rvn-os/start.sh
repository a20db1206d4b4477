#!/bin/sh
echo "starting R.V.N Pro"
