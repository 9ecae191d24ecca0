# The map's symbol images (placemark, target, locate button) are drawn with the other icons in
# data/art/. They go to <bin>/earth/ unless data/earth/ brings its own file of the same name.
foreach(symbol placemark32.png target.png locate_target.png)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/earth/${symbol})
    add_custom_command(TARGET stage_data POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VISTREL_BIN_DIR}/earth
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${CMAKE_CURRENT_SOURCE_DIR}/art/earth/${symbol} ${VISTREL_BIN_DIR}/earth/${symbol})
  endif()
endforeach()
