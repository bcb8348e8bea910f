# bash completion for ktr: commands, their options, the global options, and
# camera ids (asked from 'ktr --json list' when a CAMERA may stand).

_ktr_cameras() {
  local sim=$1
  # The ids of the "cameras" array, one "id" field a line.
  "${COMP_WORDS[0]}" $sim --json list 2>/dev/null |
    sed -n '/"cameras"/,$ s/^ *"id": "\(.*\)",\{0,1\}$/\1/p'
}

_ktr() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local globals="--sim --json --verbose --help --version"
  local commands="list info features get set stream snapshot save load events chunk mem reg producers describe xml reset demo help"
  local command="" sim="" positional=0 i word

  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --sim) sim=--sim ;;
      --frames | --seconds | --buffers | --visibility | --set | --out) ((i++)) ;;
      -*) ;;
      *) if [ -z "$command" ]; then command=$word; else ((positional++)); fi ;;
    esac
  done

  local opts=""
  case $command in
    features) opts="--all --detail --visibility" ;;
    stream) opts="--frames --seconds --buffers --callback --wait --set" ;;
    snapshot) opts="--set" ;;
    events) opts="--seconds --no-stream --set" ;;
    chunk) opts="--frames --set" ;;
    demo) opts="--out" ;;
    list | info | get | set | save | load | mem | reg | producers | describe | xml | reset | help) opts="" ;;
  esac

  case $prev in
    --visibility) mapfile -t COMPREPLY < <(compgen -W "beginner expert guru" -- "$cur"); return ;;
    --out) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    --frames | --seconds | --buffers | --set) COMPREPLY=(); return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$globals $opts" -- "$cur")
    return
  fi
  if [ -z "$command" ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    return
  fi
  case $command in
    help)
      [ "$positional" -eq 0 ] && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur") ;;
    list | producers) ;;
    mem)
      case $positional in
        0) mapfile -t COMPREPLY < <(compgen -W "$(_ktr_cameras "$sim")" -- "$cur") ;;
        1) mapfile -t COMPREPLY < <(compgen -W "read write" -- "$cur") ;;
      esac ;;
    snapshot | save | load | xml)
      # CAMERA or the file first, then the file.
      if [ "$positional" -eq 0 ]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_ktr_cameras "$sim")" -- "$cur")
        local files
        mapfile -t files < <(compgen -f -- "$cur")
        COMPREPLY+=("${files[@]}")
      else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      fi ;;
    *)
      [ "$positional" -eq 0 ] && mapfile -t COMPREPLY < <(compgen -W "$(_ktr_cameras "$sim")" -- "$cur") ;;
  esac
}

complete -F _ktr ktr
