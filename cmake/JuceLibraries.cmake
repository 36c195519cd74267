# JUCE, compiled once for everything that is not the plug-in.
#
#   zr_juce_headers  INTERFACE: JUCE's module headers with this project's JUCE
#                    settings. Our own libraries that use JUCE link this
#                    (PUBLIC), never JUCE's module sources.
#   zr_juce          STATIC: the JUCE modules compiled with those settings, for
#                    test programs, benchmarks and tools, plus JUCE's VST3
#                    hosting and modal loops for the end-to-end host (both only
#                    add functions, so our libraries see the same classes).
#
# The plug-in compiles its own copy of the modules through juce_add_plugin: a
# VST3 bundle is one self-contained shared object whose JUCE is built with the
# plug-in's own definitions (JucePlugin_*, its VST3 client wrapper, hidden
# symbols, no hosting), and none of that may leak into the host-side copy.
#
# ZR_JUCE_MODULES and ZR_JUCE_DEFINITIONS are the single source of truth for
# both, so every translation unit sees the same JUCE classes.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(ZR_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_processors juce_dsp)

set(ZR_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XCURSOR=1)
foreach(m IN LISTS ZR_JUCE_MODULES)
  list(APPEND ZR_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

get_target_property(ZR_JUCE_MODULE_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)

add_library(zr_juce_headers INTERFACE)
target_include_directories(zr_juce_headers SYSTEM INTERFACE "${ZR_JUCE_MODULE_PATH}")
target_compile_definitions(zr_juce_headers INTERFACE ${ZR_JUCE_DEFINITIONS}
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1 _NDEBUG=1>)

# Debian's JUCE decodes images with the system libpng and libjpeg, and audio
# files with the system FLAC, Ogg and Vorbis: every program that compiles the
# JUCE modules links these.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZR_AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
add_library(zr_juce_system_libs INTERFACE)
target_link_libraries(zr_juce_system_libs INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS PkgConfig::ZR_AUDIO_CODECS)

add_library(zr_juce STATIC)
foreach(m IN LISTS ZR_JUCE_MODULES)
  target_link_libraries(zr_juce PRIVATE juce::${m})
endforeach()
target_link_libraries(zr_juce PUBLIC zr_juce_headers)
target_link_libraries(zr_juce PRIVATE zr_juce_system_libs)
target_compile_definitions(zr_juce PRIVATE JUCE_STANDALONE_APPLICATION=0
    PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_MODAL_LOOPS_PERMITTED=1)
set(ZR_VST3_SDK_DIR "${ZR_JUCE_MODULE_PATH}/juce_audio_processors/format_types/VST3_SDK")
target_include_directories(zr_juce SYSTEM PRIVATE "${ZR_VST3_SDK_DIR}")
target_compile_options(zr_juce PRIVATE -w)
