# The terrain and grid-file tools: the graph of grid data, the Grid Import dialog and the
# slope and aspect dialog, the viewshed tool and the point, line and region inspections
# and the region and line information tools.
set(terrain_dir ${CMAKE_CURRENT_SOURCE_DIR}/terrain/src)
list(APPEND OVDESK_SOURCES ${terrain_dir}/bv_graph.cpp ${terrain_dir}/grid_import_form.cpp
    ${terrain_dir}/slope_aspect_form.cpp ${terrain_dir}/viewshed_form.cpp
    ${terrain_dir}/inspection_forms.cpp ${terrain_dir}/region_line_info.cpp
    ${terrain_dir}/clicked_object.cpp)
# The import dialog takes the importer's records and entry types from its public header and
# shares the wizards' projection chooser.
set_source_files_properties(${terrain_dir}/grid_import_form.cpp PROPERTIES INCLUDE_DIRECTORIES
    "${CMAKE_SOURCE_DIR}/ingest/include;${CMAKE_CURRENT_SOURCE_DIR}/wizards/src")
