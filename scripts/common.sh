# Sourced by the scripts: what several of them need.

# Ends the script with a message on standard error.
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Prints CMake's project version, as configured in the build folder $1.
project_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
