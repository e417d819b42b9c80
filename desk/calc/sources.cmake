# The grid calculator and the grid query: the expression parser and its builder, the
# calculator's windows, the query dialog and its condition editor; contours and
# reclassification; the grid-stack dialogs over ovfactor and the predictive analysis over
# ovaffinity.
set(calc_dir ${CMAKE_CURRENT_SOURCE_DIR}/calc/src)
set(calc_sources
    ${calc_dir}/contour_form.cpp
    ${calc_dir}/convert_grd_form.cpp
    ${calc_dir}/correlation_form.cpp
    ${calc_dir}/grc_reclass_edit_form.cpp
    ${calc_dir}/grc_reclass_form.cpp
    ${calc_dir}/grc_reclass_profile.cpp
    ${calc_dir}/grc_reclass_run.cpp
    ${calc_dir}/grid_filter_form.cpp
    ${calc_dir}/grid_math_form.cpp
    ${calc_dir}/grid_export_form.cpp
    ${calc_dir}/grid_select_form.cpp
    ${calc_dir}/grid_stack_form.cpp
    ${calc_dir}/grid_tool_parts.cpp
    ${calc_dir}/grid_trim.cpp
    ${calc_dir}/grouper_form.cpp
    ${calc_dir}/level_table.cpp
    ${calc_dir}/parser.cpp
    ${calc_dir}/pbuild.cpp
    ${calc_dir}/predictive_analysis_form.cpp
    ${calc_dir}/principal_component_form.cpp
    ${calc_dir}/reclass_form.cpp
    ${calc_dir}/reproject_form.cpp
    ${calc_dir}/resize_form.cpp
    ${calc_dir}/select_condition_form.cpp
    ${calc_dir}/significance_form.cpp
    ${calc_dir}/splicer_form.cpp)
list(APPEND OVDESK_SOURCES ${calc_sources})
set_source_files_properties(${calc_sources} PROPERTIES INCLUDE_DIRECTORIES
    "${calc_dir};${CMAKE_SOURCE_DIR}/engines/isoline/include;${CMAKE_SOURCE_DIR}/engines/gridding/factor/include;${CMAKE_SOURCE_DIR}/engines/gridding/affinity/include;${CMAKE_SOURCE_DIR}/desk/wizards/src")
