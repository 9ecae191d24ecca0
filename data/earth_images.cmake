# The globe's world images come from Debian's xplanet-images (daylight Earth and city lights);
# they are copied next to the earth file so <bin>/ stays self-contained.
set(XPLANET_IMAGES /usr/share/xplanet/images)
if(NOT EXISTS ${XPLANET_IMAGES}/earth.jpg)
  message(FATAL_ERROR "xplanet-images is missing (${XPLANET_IMAGES}/earth.jpg): run scripts/deps.sh")
endif()
add_custom_command(TARGET stage_data POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VISTREL_BIN_DIR}/earth
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${XPLANET_IMAGES}/earth.jpg ${VISTREL_BIN_DIR}/earth/earth.jpg
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${XPLANET_IMAGES}/night.jpg ${VISTREL_BIN_DIR}/earth/night.jpg)
