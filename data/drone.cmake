# The map's aircraft model, earth/drone.osgb, written at build time by a generator of ours.
add_executable(make_drone ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_drone.cpp)
target_link_libraries(make_drone PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
target_include_directories(make_drone PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
set(DRONE_MODEL ${VISTREL_BIN_DIR}/earth/drone.osgb)
add_custom_command(OUTPUT ${DRONE_MODEL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VISTREL_BIN_DIR}/earth
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:make_drone> ${DRONE_MODEL}
  DEPENDS make_drone
  COMMENT "Writing the aircraft model ${DRONE_MODEL}")
add_custom_target(drone_model ALL DEPENDS ${DRONE_MODEL})
add_dependencies(stage_data drone_model)
