# vxboot splash on both panel shapes, through fbdev and through DRM: the
# panel shows exactly the frame that the program presents under the kit.
for p in 0 1 2 3; do
  case $p in
    0) kit=fb=320x240,drm=320x240 ;;
    1) kit=fb=240x320,drm=240x320 ;;
    2) kit=drm=320x240 ;;
    3) kit=drm=240x320 ;;
  esac
  panel panel$p
  vxvm hold splash-panel$p vxboot splash Hello Starting 2>/tmp/err
  status=$?
  check "splash on panel$p exits 0 (got $status: $(cat /tmp/err))" [ $status -eq 0 ]
  # Besides the DRM line: the refused portrait fbdev, and at most one word
  # about a driver without DIRTYFB.
  grep -v -e '^drm [0-9]*x[0-9]* crtc ' -e '^fb0 240x320 32bpp$' /tmp/err >/tmp/other
  check "splash on panel$p: no other line on stderr: $(cat /tmp/err)" \
    [ "$(grep -vc dirtyfb /tmp/other)" -eq 0 -a "$(grep -c dirtyfb /tmp/other)" -le 1 ]
  check "splash on panel$p equals the kit's frame" expect_same KIT splash-panel$p $kit vxboot splash Hello Starting
done
exit $failed
