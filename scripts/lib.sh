# shellcheck shell=bash
# Shared helpers of scripts/test and scripts/demo. Source it; it defines functions only.
# Every process a helper starts is remembered by its pid and stopped by unif_stop_started.

UNIF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian 12 packages the build, the tests and the demo need.
UNIF_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libxcb-ewmh-dev
  xvfb xauth xdotool x11-utils imagemagick desktop-file-utils
  fonts-liberation fonts-dejavu-core fonts-wine
)

UNIF_STARTED_PIDS=()

unif_log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
unif_die() { unif_log "error: $*"; exit 1; }

unif_require_root() {
  [ "$(id -u)" -eq 0 ] || unif_die "run this as root (it installs packages and starts the database server)"
}

# Installs the packages that are missing; apt-get update runs only when something is missing.
unif_install_packages() {
  local missing=() p
  for p in "${UNIF_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    unif_log "packages: all installed"
    return 0
  fi
  unif_log "packages: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# unif_build DIR [CMAKE ARGS...]: configures and builds the whole tree into DIR.
unif_build() {
  local dir=$1; shift
  unif_log "build: $dir $*"
  cmake -S "$UNIF_ROOT" -B "$UNIF_ROOT/$dir" "$@" >/dev/null
  cmake --build "$UNIF_ROOT/$dir" -j"$(nproc)"
}

# The hook for the windows' fonts: the repository's fontconfig file maps the Windows faces.
unif_fonts_env() {
  if [ -f "$UNIF_ROOT/ui/fonts/fonts.conf" ]; then
    export FONTCONFIG_FILE="$UNIF_ROOT/ui/fonts/fonts.conf"
  fi
}

# Sets ISC_PASSWORD (the SYSDBA password) from the server package's file when not given.
unif_sysdba_password() {
  if [ -z "${ISC_PASSWORD:-}" ] && [ -r /etc/firebird/3.0/SYSDBA.password ]; then
    # shellcheck disable=SC1091
    . /etc/firebird/3.0/SYSDBA.password
  fi
  [ -n "${ISC_PASSWORD:-}" ] || unif_die "no SYSDBA password (ISC_PASSWORD, /etc/firebird/3.0/SYSDBA.password)"
  export ISC_PASSWORD
}

unif_port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

# Starts the Firebird server on 127.0.0.1:3050 as the firebird user, unless one already listens.
unif_start_firebird() {
  unif_sysdba_password
  if unif_port_open; then
    unif_log "firebird: a server already listens on 127.0.0.1:3050; using it"
    return 0
  fi
  install -d -o firebird -g firebird -m 0770 /tmp/firebird /run/firebird3.0
  local log=${TMPDIR:-/tmp}/unif-firebird.$$.log
  setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird >"$log" 2>&1 &
  local pid=$!
  UNIF_STARTED_PIDS+=("$pid")
  local i
  for i in $(seq 100); do unif_port_open && break; sleep 0.1; done
  unif_port_open || unif_die "firebird server did not start (see $log)"
  unif_log "firebird: server pid $pid"
}

# Creates (or resets) the database user the tests connect as; exports the test environment.
unif_create_test_user() {
  local user=${UNIF_TEST_DB_USER:-tov}
  local letters=abcdefghijklmnopqrstuvwxyz password="" i
  for i in $(seq 10); do password+=${letters:RANDOM%26:1}; done
  local dir
  dir=$(mktemp -d)
  chmod 0777 "$dir"
  isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" >/dev/null <<SQL
CREATE DATABASE 'localhost:$dir/users.fdb';
CREATE OR ALTER USER $user PASSWORD '$password';
COMMIT;
DROP DATABASE;
SQL
  rm -rf "$dir"
  export UNIF_TEST_SERVER=1 UNIF_TEST_DB_USER=$user UNIF_TEST_DB_PASSWORD=$password
  unif_log "firebird: test user $user ready"
}

# unif_start_xvfb [WxH]: starts a virtual display on a free number; sets UNIF_XVFB_DISPLAY.
unif_start_xvfb() {
  local size=${1:-1024x768}
  local fdfile
  fdfile=$(mktemp)
  exec 9>"$fdfile"
  Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  local pid=$!
  UNIF_STARTED_PIDS+=("$pid")
  local i
  for i in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  exec 9>&-
  [ -s "$fdfile" ] || unif_die "Xvfb did not start"
  UNIF_XVFB_DISPLAY=":$(head -1 "$fdfile")"
  rm -f "$fdfile"
  unif_log "xvfb: display $UNIF_XVFB_DISPLAY ($size), pid $pid"
}

# Stops what the helpers started, newest first, each by its own pid.
unif_stop_started() {
  local i pid
  for ((i = ${#UNIF_STARTED_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${UNIF_STARTED_PIDS[$i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true

      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  UNIF_STARTED_PIDS=()
}
