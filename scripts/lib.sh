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

# unif_port_open [PORT]: whether something accepts connections on 127.0.0.1:PORT (default 3050).
unif_port_open() { (exec 3<>"/dev/tcp/127.0.0.1/${1:-3050}") 2>/dev/null; }

# The installed server's root directory (plugins, libraries, messages, character sets).
unif_firebird_install_root() {
  local conf
  for conf in /usr/lib/*/firebird/3.0/firebird.conf; do
    [ -f "$conf" ] && { dirname "$conf"; return 0; }
  done
  unif_die "no Firebird 3 installation under /usr/lib/*/firebird/3.0"
}

# Starts a Firebird server of this run's own on a free loopback port, as the firebird user,
# with a root directory of its own: its configuration, a security database made for it (SYSDBA
# with the machine's SYSDBA password, and the tests' user with a password made up now) and its
# lock directory. Nothing is shared with a server that already runs on the machine, nor with a
# second run of the tests: each has its own server, users and port, so neither can reset the
# other's password or stop the other's server. Exports the test environment: UNIF_TEST_SERVER=1,
# UNIF_TEST_SERVER_PORT, UNIF_TEST_DB_USER, UNIF_TEST_DB_PASSWORD and ISC_PASSWORD.
unif_start_test_server() {
  unif_sysdba_password
  local install root piece
  install=$(unif_firebird_install_root)
  root=$(mktemp -d "${TMPDIR:-/tmp}/unif-server.XXXXXX")
  UNIF_SERVER_ROOT=$root
  # The server's user must reach everything below the root.
  chmod 0755 "$root"
  for piece in plugins lib UDF firebird.msg plugins.conf; do ln -s "$install/$piece" "$root/$piece"; done
  # The character-set library finds its configuration beside its real path: intl is copied.
  cp -r "$install/intl" "$root/intl"
  mkdir "$root/lock"
  printf 'security.db = %s/security3.fdb\n' "$root" >"$root/databases.conf"

  local user=tov letters=abcdefghijklmnopqrstuvwxyz password="" i
  for i in $(seq 12); do password+=${letters:RANDOM%26:1}; done
  # The security database, made from the package's script in the embedded engine of this root
  # (no server runs on it yet, so it is nobody else's), in one session.
  unif_write_server_conf "$root" 0
  FIREBIRD=$root FIREBIRD_LOCK=$root/lock LANG=C isql-fb -q -bail -user SYSDBA >"$root/setup.log" 2>&1 <<SQL ||
CREATE DATABASE '$root/security3.fdb';
INPUT /usr/share/firebird/3.0/security.sql;
CREATE OR ALTER USER SYSDBA PASSWORD '${ISC_PASSWORD//\'/\'\'}';
CREATE OR ALTER USER $user PASSWORD '$password';
COMMIT;
SQL
    { cat "$root/setup.log" >&2; unif_die "cannot make the test server's security database"; }
  chown -R firebird:firebird "$root/lock" "$root/security3.fdb"

  # A free port: one nothing answers on, and that the server then binds. Another run may take
  # the same port in between; the server then ends at once and the next port is tried.
  local port pid attempt log=$root/server.log
  for attempt in $(seq 20); do
    port=$(( 20000 + RANDOM % 10000 ))
    unif_port_open "$port" && continue
    unif_write_server_conf "$root" "$port"
    FIREBIRD=$root FIREBIRD_LOCK=$root/lock \
      setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird >>"$log" 2>&1 &
    pid=$!
    for i in $(seq 100); do
      unif_port_open "$port" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && unif_port_open "$port"; then
      UNIF_STARTED_PIDS+=("$pid")
      export UNIF_TEST_SERVER=1 UNIF_TEST_SERVER_PORT=$port UNIF_TEST_DB_USER=$user UNIF_TEST_DB_PASSWORD=$password
      export ISC_PASSWORD
      unif_log "firebird: server of this run on 127.0.0.1:$port, pid $pid, test user $user"
      return 0
    fi
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cat "$log" >&2
  unif_die "the test server did not start"
}

# unif_write_server_conf ROOT PORT: the configuration of a test server's root directory.
unif_write_server_conf() {
  cat >"$1/firebird.conf" <<CONF
RemoteServicePort = $2
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $1/security3.fdb
UdfAccess = None
CONF
}

# Removes the test server's root directory (after unif_stop_started has stopped the server).
unif_remove_test_server() {
  if [ -n "${UNIF_SERVER_ROOT:-}" ] && [ -d "$UNIF_SERVER_ROOT" ]; then
    rm -rf "$UNIF_SERVER_ROOT"
  fi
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
