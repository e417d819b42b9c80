# The terrain tools' pieces that the Grid Manager uses: the graph of grid data.
set(terrain_dir ${CMAKE_CURRENT_SOURCE_DIR}/terrain/src)
list(APPEND OVDESK_SOURCES ${terrain_dir}/bv_graph.cpp)
