# The point and interpolation wizards.
set(wizards_dir ${CMAKE_CURRENT_SOURCE_DIR}/wizards/src)
set(wizards_sources
    ${wizards_dir}/aggregation_table_page.cpp
    ${wizards_dir}/complex_point_agg.cpp
    ${wizards_dir}/interpolate_custom_pages.cpp
    ${wizards_dir}/interpolate_export.cpp
    ${wizards_dir}/interpolate_hull_pick.cpp
    ${wizards_dir}/interpolate_idw_pages.cpp
    ${wizards_dir}/interpolate_kriging_pages.cpp
    ${wizards_dir}/interpolate_natural_neighbour_pages.cpp
    ${wizards_dir}/interpolate_rectangular_pages.cpp
    ${wizards_dir}/interpolate_triangulation_pages.cpp
    ${wizards_dir}/interpolate_wizard_form.cpp
    ${wizards_dir}/decay_curves.cpp
    ${wizards_dir}/grid_buffer_export.cpp
    ${wizards_dir}/grid_buffer_form.cpp
    ${wizards_dir}/modelling_curves_page.cpp
    ${wizards_dir}/modelling_export.cpp
    ${wizards_dir}/modelling_huff_page.cpp
    ${wizards_dir}/modelling_location_page.cpp
    ${wizards_dir}/modelling_pictures.cpp
    ${wizards_dir}/modelling_wizard_form.cpp
    ${wizards_dir}/object_tables.cpp
    ${wizards_dir}/point_tables.cpp
    ${wizards_dir}/poly_to_point_export.cpp
    ${wizards_dir}/poly_to_point_form.cpp
    ${wizards_dir}/kernel_smoothing.cpp
    ${wizards_dir}/method_pictures.cpp
    ${wizards_dir}/point_density_pick.cpp
    ${wizards_dir}/point_density_wizard.cpp
    ${wizards_dir}/point_density2.cpp
    ${wizards_dir}/point_tool_parts.cpp
    ${wizards_dir}/point_wizard.cpp
    ${wizards_dir}/polygon_overlay.cpp
    ${wizards_dir}/projection_form.cpp
    ${wizards_dir}/region_pick.cpp
    ${wizards_dir}/region_to_grid.cpp
    ${wizards_dir}/simple_point_agg.cpp
    ${wizards_dir}/smoothing_wizard.cpp
    ${wizards_dir}/variogram_analysis.cpp
    ${wizards_dir}/variogram_charts.cpp
    ${wizards_dir}/variogram_display.cpp
    ${wizards_dir}/voronoi_pick.cpp
    ${wizards_dir}/voronoi_wizard.cpp)
list(APPEND OVDESK_SOURCES ${wizards_sources})
# The engines' public headers give the entry-point types; the engines themselves are loaded
# by name for each run, never linked.
set_source_files_properties(${wizards_sources} PROPERTIES INCLUDE_DIRECTORIES
    "${wizards_dir};${CMAKE_SOURCE_DIR}/engines/blend/include;${CMAKE_SOURCE_DIR}/engines/facet/include;${CMAKE_SOURCE_DIR}/engines/gridding/include;${CMAKE_SOURCE_DIR}/engines/geostat/include")
