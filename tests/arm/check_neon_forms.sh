#!/usr/bin/env bash
# Fails when an ARM form holds no vector instruction, so no form can be the portable
# code under another name. Every function whose name ends in _neon, _NEON or
# _fast_NEON must hold a NEON instruction, or call a form that does; on 32-bit ARM
# every _armv6 function must hold a SIMD32 (or NEON) instruction. A form whose code
# is that of another function of its library is the portable kernel renamed. Forms
# declared in the headers of --declared-in directories must be defined. A --word-form
# is an _armv6 form whose definition is whole-word copies, which need no SIMD32
# instruction (it must still not be another function's code). A --table
# ACCESSOR=INSTALLER names a kernel table filled at run time: INSTALLER, its
# accelerated layer, must install at least one form and only forms that pass, and a
# form that reaches ACCESSOR through its calls (an image function over the installed
# kernels) passes with it. Lists every form and table it inspected.
#
# usage: check_neon_forms.sh --objdump OBJDUMP --isa a64|a32 [--declared-in DIR]...
#            [--word-form NAME]... [--table ACCESSOR=INSTALLER]... LIBRARY...
# A LIBRARY is an archive, an object, or a ':'-separated list of the objects of one
# library; each must hold at least one form.
set -euo pipefail

objdump="" isa="" declared_dirs=() word_forms=() tables="" libraries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --objdump) objdump=$2; shift 2 ;;
    --isa) isa=$2; shift 2 ;;
    --declared-in) declared_dirs+=("$2"); shift 2 ;;
    --word-form) word_forms+=("$2"); shift 2 ;;
    --table) tables="$tables $2"; shift 2 ;;
    *) libraries+=("$1"); shift ;;
  esac
done
if [ -z "$objdump" ] || { [ "$isa" != a64 ] && [ "$isa" != a32 ]; } || [ ${#libraries[@]} -eq 0 ]; then
  echo "usage: $0 --objdump OBJDUMP --isa a64|a32 [--declared-in DIR]... LIBRARY..." >&2
  exit 2
fi

# One line per form of the files: "<verdict> <vector instructions> <instructions> <name>
# [<twin>]", verdict ok, novector or twin; one per table: "table|tablefail <forms
# installed> 0 <accessor> <installer>".
inspect() {
  "$objdump" -d -r -C --no-show-raw-insn "$@" | awk -v isa="$isa" -v tables="$tables" '
    # Cuts the bracketed group that ends the label, e.g. the parameters or template
    # arguments: "(anonymous namespace)::Sad_neon(unsigned char const*)".
    function cut_group(label, cl, op,   depth, i, c) {
      depth = 0
      for (i = length(label); i > 0; i--) {
        c = substr(label, i, 1)
        if (c == cl) depth++
        else if (c == op && --depth == 0) return substr(label, 1, i - 1)
      }
      return label
    }
    function base(label,   n, part) {
      sub(/ \[clone [^]]*\]$/, "", label)
      sub(/ const$/, "", label)
      if (label ~ /\)$/) label = cut_group(label, ")", "(")
      if (label ~ />$/) label = cut_group(label, ">", "<")
      n = split(label, part, "::")
      return part[n]
    }
    function is_form(n) {
      return n ~ /_(neon|NEON)$/ || (isa == "a32" && n ~ /_armv6$/)
    }
    # Element moves and constants also serve scalar code (float to int, zeroing), so
    # they do not count; 64- and 128-bit loads and stores of the vector registers do.
    function neon_a64(mn, ops) {
      if (mn ~ /^(mov|smov|umov|ins|movi|mvni|fmov)$/) return 0
      if (ops ~ /(^|[^a-z0-9_])v[0-9]+\.[0-9]*[bhsd]/) return 1
      return mn ~ /^(ldr|str|ldur|stur|ldp|stp|ldnp|stnp)$/ && ops ~ /(^|[^a-z0-9_])[dq][0-9]+/
    }
    function neon_a32(mn, ops) {
      if (mn !~ /^v/ || mn ~ /^v(mov|dup)/) return 0
      if (ops ~ /(^|[^a-z0-9_])q([0-9]|1[0-5])([^0-9]|$)/) return 1
      if (mn ~ /^v(ld|st)[1-4]/) return 1
      if (mn ~ /^v(and|orr|orn|eor|bic|bsl|bit|bif|mvn|swp|ext|tbl|tbx)/) return 1
      # Integer element types are NEON only; VFP moves and conversions use .32 or .fNN.
      return mn ~ /\.[isup](8|16|32|64)/ && mn !~ /\.f(16|32|64)/ && ops !~ /(^|[^a-z0-9_])s[0-9]+/
    }
    function simd32(mn) {
      sub(/\.[nw]$/, "", mn)
      sub(/(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)$/, "", mn)
      return mn ~ /^(s|q|sh|u|uq|uh)(add|sub|asx|sax)(8|16)$/ || mn ~ /^usada?8$/ ||
             mn == "sel" || mn ~ /^[su]xtab?16$/ || mn ~ /^[su]sat16$/ ||
             mn ~ /^smu[as]dx?$/ || mn ~ /^sml[as]l?dx?$/
    }
    # Clones of a function (".constprop", ".isra") count as the function.
    function flush() {
      if (cur != "") {
        vec[cur] += v; total[cur] += t
        if (form[cur]) sig[cur] = s
        else if (t >= 8) code[s] = cur
      }
      cur = ""
    }
    /^[0-9a-f]+ <.*>:$/ {
      flush()
      label = $0
      sub(/^[0-9a-f]+ </, "", label); sub(/>:$/, "", label)
      cur = base(label); v = 0; t = 0; s = ""
      form[cur] = is_form(cur); armv6 = cur ~ /_armv6$/
      next
    }
    # Relocations name the callee of a call or tail call in an unlinked object, and
    # the functions whose addresses an installer stores.
    cur != "" && /^\t+[0-9a-f]+: R_[A-Z0-9_]+/ {
      # A demangled C++ name holds spaces: the callee is all after the relocation type.
      callee = $0; sub(/^[^R]*R_[A-Z0-9_]+[ \t]+/, "", callee); sub(/[-+]0x[0-9a-f]+$/, "", callee)
      if ($0 ~ /R_(AARCH64_(CALL|JUMP)26|ARM_(THM_)?(CALL|JUMP24|PC24))/) calls[cur] = calls[cur] " " base(callee)
      refs[cur] = refs[cur] " " base(callee)
      next
    }
    cur != "" && /^ *[0-9a-f]+:\t/ {
      split($0, f, "\t")
      mn = f[2]; ops = f[3]
      if (mn == "" || mn ~ /^\./) next
      t++
      # Branch targets and literal addresses differ between copies of the same code.
      sub(/[ \t]*(;|@|\/\/).*$/, "", ops); gsub(/<[^>]*>/, "", ops)
      if (mn ~ /^(b|cb|tb)/) sub(/[0-9a-f]+ *$/, "", ops)
      s = s mn " " ops "|"
      if (!form[cur]) next
      if (isa == "a64") v += neon_a64(mn, ops)
      else if (armv6) v += simd32(mn) || neon_a32(mn, ops)
      else v += neon_a32(mn, ops)
    }
    END {
      flush()
      # A form passes with vector instructions of its own or by calling a form that
      # passes (an image function over its row kernels).
      for (n in form) if (form[n]) good[n] = vec[n] > 0 && !(sig[n] in code)
      # A table passes when its installer installs forms, all of them passing; a
      # function reaches a table whose accessor it calls, itself or through callees.
      nt = split(tables, table, " ")
      for (t = 1; t <= nt; t++) {
        split(table[t], pair, "="); accessor[t] = pair[1]; installer[t] = pair[2]
      }
      do {
        grew = 0
        for (n in total) {
          k = split(calls[n], c, " ")
          for (i = 1; i <= k; i++) {
            for (t = 1; t <= nt; t++) {
              if ((c[i] == accessor[t] || reach[c[i], t]) && !reach[n, t]) { reach[n, t] = 1; grew = 1 }
            }
          }
        }
      } while (grew)
      do {
        grew = 0
        for (t = 1; t <= nt; t++) {
          installed[t] = 0; passing = 1
          k = split(refs[installer[t]], r, " ")
          for (i = 1; i <= k; i++) if (form[r[i]] && !seenref[t, r[i]]++) { installed[t]++; passing = passing && good[r[i]] }
          for (i = 1; i <= k; i++) delete seenref[t, r[i]]
          tgood[t] = passing && installed[t] > 0
        }
        for (n in form) {
          if (!form[n] || good[n] || sig[n] in code) continue
          k = split(calls[n], c, " ")
          for (i = 1; i <= k; i++) if (form[c[i]] && good[c[i]]) { good[n] = 1; grew = 1; break }
          for (t = 1; t <= nt && !good[n]; t++) if (reach[n, t] && tgood[t]) { good[n] = 1; grew = 1 }
        }
      } while (grew)
      # A library that does not define the installer holds no part of its table.
      for (t = 1; t <= nt; t++) {
        if (installer[t] in total) print (tgood[t] ? "table" : "tablefail"), installed[t], 0, accessor[t], installer[t]
      }
      for (n in form) {
        if (!form[n]) continue
        verdict = sig[n] in code ? "twin" : good[n] ? "ok" : "novector"
        print verdict, vec[n], total[n], n, (sig[n] in code ? code[sig[n]] : "")
      }
    }'
}

declared() {
  local dir
  for dir in "${declared_dirs[@]+"${declared_dirs[@]}"}"; do
    grep -ohE '\b[A-Za-z0-9_]+_(neon|NEON|armv6)[[:space:]]*\(' "$dir"/*.h 2>/dev/null |
      sed -E 's/[[:space:]]*\($//'
  done | { if [ "$isa" = a64 ]; then grep -v '_armv6$' || true; else cat; fi; } | sort -u
}

status=0
seen="" tables_seen=""
for library in "${libraries[@]}"; do
  IFS=':' read -ra files <<< "$library"
  label=$(basename "${files[0]}")
  [ ${#files[@]} -gt 1 ] && label="$(basename "$(dirname "${files[0]}")") (${#files[@]} objects)"
  forms=$(inspect "${files[@]}" | sort -k4)
  if [ -z "$forms" ]; then
    echo "FAIL $label: no form found"
    status=1
    continue
  fi
  echo "== $label"
  while read -r verdict vec total name twin; do
    case $verdict in
      table)
        printf 'ok   table %-30s %4d forms installed by %s\n' "$name" "$vec" "$twin"
        tables_seen="$tables_seen $name=$twin "; continue ;;
      tablefail)
        printf 'FAIL table %-30s %d forms installed by %s, or one that fails\n' "$name" "$vec" "$twin"
        status=1; continue ;;
    esac
    seen="$seen$name"$'\n'
    case $verdict in
      ok) printf 'ok   %-36s %4d of %4d instructions vector\n' "$name" "$vec" "$total" ;;
      twin) printf 'FAIL %-36s the same code as %s\n' "$name" "$twin"; status=1 ;;
      *)
        if printf '%s\n' "${word_forms[@]+"${word_forms[@]}"}" | grep -qxF "$name"; then
          printf 'ok   %-36s %4d instructions of whole-word copies\n' "$name" "$total"
        else
          printf 'FAIL %-36s no vector instruction in %d, calls no form that has one\n' "$name" "$total"
          status=1
        fi ;;
    esac
  done <<< "$forms"
done
for table in $tables; do
  if [[ "$tables_seen" != *" $table "* ]]; then
    echo "FAIL table $table: no library defines a passing installer"
    status=1
  fi
done
for name in $(declared); do
  if ! grep -qxF "$name" <<< "$seen"; then
    echo "FAIL $name: declared but not defined"
    status=1
  fi
done
echo "inspected $(grep -c . <<< "$seen") forms ($isa): $([ $status -eq 0 ] && echo all pass || echo see the FAIL lines)"
exit $status
