#!/usr/bin/env bash
# The Wine prefix the Windows tests run in.
#
#   wine_prefix.sh setup     makes it (once: later runs reuse it), keeps one
#                            wineserver running for the whole test run, and
#                            leaves drive D unmapped (the golden harness maps
#                            it for each case)
#   wine_prefix.sh cleanup   stops that wineserver
set -eu
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
export WINEDEBUG=-all
case ${1:-} in
  setup)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      # No .NET or HTML engine: the programs need neither, and Wine would
      # offer to download them.
      WINEDLLOVERRIDES='mscoree=;mshtml=' wineboot -i </dev/null >/dev/null 2>&1 || true
      # The registry reaches the disk when the server ends.
      wineserver -w </dev/null >/dev/null 2>&1 || true
      [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot made no prefix in $WINEPREFIX" >&2; exit 1; }
    fi
    # A server of the prefix left running (by a program run a moment
    # before) would refuse -p and serve, but not persistent: it ends 3 s
    # after its last program, which a busy machine's pause between two tests
    # outlasts, and programs then start servers of their own mid-run. It is
    # stopped, and one started that runs until wine.cleanup stops it.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1 || { echo "no persistent wineserver for $WINEPREFIX" >&2; exit 1; }
    rm -f "$WINEPREFIX/dosdevices/d:" "$WINEPREFIX/dosdevices/d::"
    # The first program started in a prefix brings up Wine's services.
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  cleanup)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine_prefix.sh setup|cleanup" >&2
    exit 2
    ;;
esac
