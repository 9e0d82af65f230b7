# How the layers under src/ are built as libraries (DEVELOPERS.md, Layout).
#
# vellamond_library(<folder> <sources...>) builds src/<folder> as the static
# library vellamond_<folder>, linked by its name vellamond::<folder>. Its
# include root, in the build tree, holds a single link named <folder> to
# src/<folder>: headers keep their "<folder>/name.h" names, and a target sees
# only the headers of the libraries it links, so that a layer including a
# header of a layer above it does not compile.
function(vellamond_library folder)
  set(target vellamond_${folder})
  add_library(${target} STATIC ${ARGN})
  add_library(vellamond::${folder} ALIAS ${target})
  set(include_root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${include_root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_root})
endfunction()
