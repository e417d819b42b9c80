# The extension core: start and stop, host bridge, library binding, progress window, result
# display and shared tool helpers, message catalogue, and the core's windows.
set(core_dir ${CMAKE_CURRENT_SOURCE_DIR}/core/src)
list(APPEND OVDESK_SOURCES
    ${core_dir}/about_form.cpp
    ${core_dir}/automation.cpp
    ${core_dir}/colour_edit.cpp
    ${core_dir}/desk_state.cpp
    ${core_dir}/dictionary_editor.cpp
    ${core_dir}/dictionary_pack.cpp
    ${core_dir}/extension.cpp
    ${core_dir}/dialog_openers.cpp
    ${core_dir}/grid_commands.cpp
    ${core_dir}/grid_info_capture.cpp
    ${core_dir}/grid_info_form.cpp
    ${core_dir}/grid_list.cpp
    ${core_dir}/grid_manager_commands.cpp
    ${core_dir}/grid_manager_exports.cpp
    ${core_dir}/grid_manager_form.cpp
    ${core_dir}/grid_pages.cpp
    ${core_dir}/grid_table.cpp
    ${core_dir}/help_exports.cpp
    ${core_dir}/host_bridge.cpp
    ${core_dir}/legend_canvas.cpp
    ${core_dir}/legend_form.cpp
    ${core_dir}/legend_format_page.cpp
    ${core_dir}/legend_labels.cpp
    ${core_dir}/legend_range_page.cpp
    ${core_dir}/legend_settings.cpp
    ${core_dir}/legend_style_picker.cpp
    ${core_dir}/legend_text_page.cpp
    ${core_dir}/legend_tree.cpp
    ${core_dir}/contour_legend.cpp
    ${core_dir}/library_binding.cpp
    ${core_dir}/map_capture.cpp
    ${core_dir}/message_catalogue.cpp
    ${core_dir}/messages.cpp
    ${core_dir}/preferences_form.cpp
    ${core_dir}/progress_form.cpp
    ${core_dir}/quick_legend_form.cpp
    ${core_dir}/result_display.cpp
    ${core_dir}/tool_helpers.cpp
    ${core_dir}/tool_run.cpp
    # bvterra's message table: one table for both libraries.
    ${CMAKE_SOURCE_DIR}/terra/src/message_table.cpp)
set_source_files_properties(${core_dir}/message_catalogue.cpp PROPERTIES
    INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/terra/src)
# The contour legend is drawn for the contour dialog, through its seam.
set_source_files_properties(${core_dir}/contour_legend.cpp ${core_dir}/grid_commands.cpp PROPERTIES
    INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/calc/src;${CMAKE_SOURCE_DIR}/engines/isoline/include")
