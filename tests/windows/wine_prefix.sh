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
    # Fails when a server of the prefix is running already: that one serves.
    wineserver -p </dev/null >/dev/null 2>&1 || true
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
