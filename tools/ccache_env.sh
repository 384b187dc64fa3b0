# Sourced by the build scripts. The compiler cache serves a build of the same
# commit made in another folder (a clean clone, as CI makes): paths below the
# checkout are hashed relative to it and the build folder is left out of the
# hash. The cache is large enough for the sanitizer, release, ThreadSanitizer
# and fuzzing builds of a few commits.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-30G}
# The test executables use a precompiled header; the cache may serve their
# objects when it (and what it includes) is unchanged.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
