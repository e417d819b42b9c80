# The terrain and grid-file tools: the graph of grid data, the Grid Import dialog and the
# slope and aspect dialog, the viewshed tool and the point, line and region inspections
# and the region and line information tools, the Open Grid dialog with its file scan and the
# metadata editor.
set(terrain_dir ${CMAKE_CURRENT_SOURCE_DIR}/terrain/src)
list(APPEND OVDESK_SOURCES ${terrain_dir}/bv_graph.cpp ${terrain_dir}/bv_graph_export.cpp
    ${terrain_dir}/graph_pages.cpp ${terrain_dir}/graph_axes_page.cpp ${terrain_dir}/graph_sets_page.cpp
    ${terrain_dir}/graph_colours_page.cpp ${terrain_dir}/cross_section_form.cpp
    ${terrain_dir}/point_to_point_form.cpp ${terrain_dir}/drape_export.cpp ${terrain_dir}/grid_import_form.cpp
    ${terrain_dir}/slope_aspect_form.cpp ${terrain_dir}/viewshed_form.cpp
    ${terrain_dir}/inspection_forms.cpp ${terrain_dir}/region_line_info.cpp
    ${terrain_dir}/file_scan.cpp ${terrain_dir}/grid_files_form.cpp
    ${terrain_dir}/change_metadata_form.cpp ${terrain_dir}/clicked_object.cpp)
# The import dialog takes the importer's records and entry types from its public header and
# shares the wizards' projection chooser.
set_source_files_properties(${terrain_dir}/grid_import_form.cpp PROPERTIES INCLUDE_DIRECTORIES
    "${CMAKE_SOURCE_DIR}/ingest/include;${CMAKE_CURRENT_SOURCE_DIR}/wizards/src")
# The graph's Japanese texts, carried inside the library.
set(graph_dictionary ${CMAKE_CURRENT_SOURCE_DIR}/terrain/data/graph.ja.dict)
set(graph_dictionary_source ${CMAKE_CURRENT_BINARY_DIR}/terrain/graph_japanese.cpp)
add_custom_command(OUTPUT ${graph_dictionary_source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${graph_dictionary} -DOUTPUT=${graph_dictionary_source}
            -DHEADER=graph_dictionary.h -DFUNCTION=GraphJapaneseTexts
            -P ${CMAKE_CURRENT_SOURCE_DIR}/terrain/embed_dictionary.cmake
    DEPENDS ${graph_dictionary} ${CMAKE_CURRENT_SOURCE_DIR}/terrain/embed_dictionary.cmake
    COMMENT "Carrying the graph's Japanese texts")
list(APPEND OVDESK_SOURCES ${terrain_dir}/graph_dictionary.cpp ${graph_dictionary_source})
