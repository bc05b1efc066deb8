# Sourced (sh or bash) by every script that starts Wine, after it has set ndas_root to the
# repository's absolute path: the one choice of how Wine starts on this machine.
# - Where 32-bit programs run: Debian's wine, wineboot and wineserver, unchanged.
# - Where they do not: wine and wineboot on PATH become Wine's 64-bit loader (scripts/wine64), so
#   every Wine process, the suites' emulator included, starts through it.
# Sets and exports NDAS_WINE_32BIT (1 or 0) and, with 0, NDAS_WINE_NO_32BIT_WHY. The probe runs
# once: a script started by one that sourced this takes the exported answer.
if [ -z "${NDAS_WINE_32BIT:-}" ]; then
  if NDAS_WINE_NO_32BIT_WHY=$(sh "${ndas_root:?}/scripts/runs-32bit.sh"); then
    NDAS_WINE_32BIT=1
  else
    NDAS_WINE_32BIT=0
  fi
  export NDAS_WINE_32BIT NDAS_WINE_NO_32BIT_WHY
fi
if [ "$NDAS_WINE_32BIT" = 0 ]; then
  case ":$PATH:" in
    *":${ndas_root:?}/scripts/wine64:"*) ;;
    *) PATH="$ndas_root/scripts/wine64:$PATH"; export PATH ;;
  esac
fi
