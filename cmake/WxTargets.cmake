# wxWidgets' find module reports the base and GUI libraries together; the
# base-only half is looked up again so that window-free code does not link GTK.
set(_tallion_wx_defs ${wxWidgets_DEFINITIONS})
set(_tallion_wx_incs ${wxWidgets_INCLUDE_DIRS})
set(_tallion_wx_flags ${wxWidgets_CXX_FLAGS})
set(_tallion_wx_gui_libs ${wxWidgets_LIBRARIES})

find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
set(_tallion_wx_base_libs ${wxWidgets_LIBRARIES})

foreach(_t tallion_wx_base tallion_wx_gui)
  target_compile_definitions(${_t} INTERFACE ${_tallion_wx_defs})
  target_include_directories(${_t} SYSTEM INTERFACE ${_tallion_wx_incs})
  target_compile_options(${_t} INTERFACE ${_tallion_wx_flags})
endforeach()
target_link_libraries(tallion_wx_base INTERFACE ${_tallion_wx_base_libs})
target_link_libraries(tallion_wx_gui INTERFACE ${_tallion_wx_gui_libs})
