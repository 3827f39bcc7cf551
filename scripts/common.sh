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

# Prints the address of the Debian archive that this machine's apt takes its own
# release from (debootstrap makes other releases from the same archive).
debian_archive() {
    local release
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk -v release="$release" '$2 == release { print $1; exit }'
}
