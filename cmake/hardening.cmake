# The hardening Debian builds its packages with: checked buffer functions,
# stack protection, a read-only relocation table bound at start-up, and
# position-independent programs. Sanitizer builds leave out the buffer
# checks, which the sanitizers do better and which clash with them; so do
# the fuzzing builds, which run under the sanitizers.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
if(NOT VELLAMOND_SANITIZE AND NOT VELLAMOND_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now)
