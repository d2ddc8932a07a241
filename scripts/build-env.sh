# Sourced by the build scripts: ccache shared between clones in other folders.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
jobs=$(nproc 2>/dev/null || echo 2)
