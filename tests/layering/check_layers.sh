#!/usr/bin/env bash
# Checks the layering of the source tree under ROOT:
#   1. no engine file (src/engine/**) includes a framework header, and no engine target lists a
#      framework target among its link dependencies;
#   2. no framework file (src/** outside src/engine, and app/) includes an OpenGL, GLES, EGL, epoxy,
#      SDL, curl, socket or OpenSSL header, and no framework or app target links one of those libraries;
#   3. no file includes a header from the detail/ folder of a module other than its own;
#   4. the framework modules form no cycle, neither through their #include lines nor through the
#      DEPS of their targets, and a module that includes another module's header lists one of that
#      module's targets in its DEPS.
# The modules are the folders listed in ARDENVALE_SRC_MODULES in src/CMakeLists.txt; a folder under
# src/engine/ is an engine facility, any other a framework module. Includes are resolved the way the
# compiler does (the including file's folder first, then src/), so a relative path cannot hide one.
# Prints every violation with its file and line, then the framework module graph.
# Exit status: 0 clean, 1 violations, 2 a root that cannot be checked.
#
#   check_layers.sh ROOT
set -euo pipefail

fail_input() {
    echo "check_layers: $*" >&2
    exit 2
}

[ $# -eq 1 ] || fail_input "usage: check_layers.sh ROOT"
root=${1%/}
[ -d "$root/src" ] || fail_input "'$root' has no src/ folder"
[ -f "$root/src/CMakeLists.txt" ] || fail_input "'$root/src' has no CMakeLists.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The module list: the words of set(ARDENVALE_SRC_MODULES ...), comments removed.
awk '{ sub(/#.*/, ""); text = text " " $0 }
     END {
         if (!match(text, /set[ \t]*\([ \t]*ARDENVALE_SRC_MODULES[^)]*\)/)) exit
         list = substr(text, RSTART, RLENGTH)
         sub(/^set[ \t]*\([ \t]*ARDENVALE_SRC_MODULES/, "", list)
         sub(/\)$/, "", list)
         n = split(list, words, /[ \t]+/)
         for (i = 1; i <= n; i++) if (words[i] != "") print words[i]
     }' "$root/src/CMakeLists.txt" >"$work/modules"
[ -s "$work/modules" ] || fail_input "$root/src/CMakeLists.txt does not set ARDENVALE_SRC_MODULES"
while read -r module; do
    [ -f "$root/src/$module/CMakeLists.txt" ] ||
        fail_input "the listed module src/$module has no CMakeLists.txt"
done <"$work/modules"

# Every file of the checked folders (to resolve includes), and the sources among them.
dirs=(src)
[ -d "$root/app" ] && dirs+=(app)
(cd "$root" && find "${dirs[@]}" -type f | LC_ALL=C sort) >"$work/files"
grep -E '\.(h|hh|hpp|hxx|c|cc|cpp|cxx|inl|ipp|mm)$' "$work/files" >"$work/sources" || true

# One line per include: file, line, the opening character (" or <), the path as written.
(cd "$root" && tr '\n' '\0' <"$work/sources" | xargs -0 -r awk '
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
        rest = $0
        sub(/^[ \t]*#[ \t]*include[ \t]*/, "", rest)
        open = substr(rest, 1, 1)
        closer = (open == "<") ? ">" : "\""
        rest = substr(rest, 2)
        end = index(rest, closer)
        if (end > 1) printf "%s\t%d\t%s\t%s\n", FILENAME, FNR, open, substr(rest, 1, end - 1)
    }') >"$work/includes"

# The targets each module's CMakeLists.txt (and the app's) defines ("T module target file") and the
# link dependencies it gives them ("D target dependency"), from ardenvale_module, add_library,
# add_executable and target_link_libraries.
{
    while read -r module; do echo "$module src/$module/CMakeLists.txt"; done <"$work/modules"
    [ ! -f "$root/app/CMakeLists.txt" ] || echo "app app/CMakeLists.txt"
} >"$work/lists"
while read -r module list; do
    awk -v module="$module" -v list="$list" '
        { sub(/#.*/, ""); text = text " " $0 }
        END {
            gsub(/\(/, " ( ", text)
            gsub(/\)/, " ) ", text)
            n = split(text, w, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                cmd = w[i]
                if (cmd != "ardenvale_module" && cmd != "add_library" && cmd != "add_executable" &&
                    cmd != "target_link_libraries")
                    continue
                if (w[i + 1] != "(") continue
                name = w[i + 2]
                if (cmd != "target_link_libraries") print "T\t" module "\t" name "\t" list
                mode = (cmd == "target_link_libraries") ? "DEPS" : "SOURCES"
                depth = 1
                for (j = i + 3; j <= n && depth > 0; j++) {
                    t = w[j]
                    if (t == "(") { depth++; continue }
                    if (t == ")") { depth--; continue }
                    if (cmd == "ardenvale_module" && t ~ /^(SOURCES|DEPS|PRIVATE_DEPS)$/) { mode = t; continue }
                    if (cmd == "target_link_libraries" && t ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
                    if (cmd ~ /^add_/ || mode == "SOURCES" || t == "") continue
                    gsub(/"/, "", t)
                    print "D\t" name "\t" t
                }
                i = j - 1
            }
        }' "$root/$list"
done <"$work/lists" >"$work/targets"

set +e
awk -F'\t' '
function norm(p,    n, parts, out, i, k, o) {
    n = split(p, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
            if (k == 0) return ""
            k--
            continue
        }
        out[++k] = parts[i]
    }
    o = ""
    for (i = 1; i <= k; i++) o = o (i > 1 ? "/" : "") out[i]
    return o
}
function dirname(p) { return (p ~ /\//) ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "" }
# The module a path below src/ belongs to (the longest listed folder holding it), "" for none.
function moduleof(p,    i, best, m) {
    if (substr(p, 1, 4) != "src/") return ""
    p = substr(p, 5)
    best = ""
    for (i = 1; i <= nmodules; i++) {
        m = modules[i]
        if (substr(p, 1, length(m) + 1) == m "/" && length(m) > length(best)) best = m
    }
    return best
}
function isengine(m) { return m ~ /^engine(\/|$)/ }
# Everything outside src/engine/ (the other modules and the app) is framework.
function layer(p) {
    if (p ~ /^src\/engine\//) return "engine"
    return "framework"
}
# What an include names: a file of the tree, "" for a header from outside the tree.
function resolve(file, open, inc,    c) {
    if (open == "\"") {
        c = norm(dirname(file) "/" inc)
        if (c != "" && (c in files)) return c
    }
    c = norm("src/" inc)
    if (c != "" && (c in files)) return c
    # A quoted path into a listed module that the tree does not hold still names that module.
    if (open == "\"" && c != "" && moduleof(c) != "") return c
    return ""
}
function platform(p) {
    if (p ~ /^GL\//) return "OpenGL"
    if (p ~ /^GLES[0-9]*\//) return "GLES"
    if (p ~ /^(EGL|KHR)\//) return "EGL"
    if (p ~ /^epoxy\//) return "epoxy"
    if (p ~ /^SDL[0-9]*(\/|\.h$|_)/) return "SDL"
    if (p ~ /^curl\//) return "curl"
    if (p ~ /^(sys\/socket\.h|arpa\/inet\.h|netdb\.h)$/ || p ~ /^netinet\//) return "socket"
    if (p ~ /^openssl\//) return "OpenSSL"
    return ""
}
function platform_library(d) {
    if (d ~ /^(OpenSSL|CURL|OpenGL|SDL2)::/) return d
    if (d ~ /^PkgConfig::(EPOXY|SDL2?|EGL|GL|GLES[0-9A-Z]*|CURL|LIBCURL|OPENSSL|SSL|CRYPTO)$/) return d
    if (d ~ /^(-l)?(ssl|crypto|curl|GL|EGL|GLESv[0-9]|epoxy|SDL2?)$/) return d
    return ""
}
function violation(text) {
    print text
    violations++
}
function quoted(open, inc) { return (open == "<") ? "<" inc ">" : "\"" inc "\"" }
# Prints under a cycle what makes one of its edges: the first include line, or the DEPS entry.
function edge_line(from, to) {
    print "    " from " -> " to ": " (((from, to) in evidence) ? evidence[from, to] : declared[from, to])
}
# Depth-first search reporting each cycle it closes; the post-order lists the modules leaf first.
function visit(m,    k, next_m, j, start, path) {
    state[m] = 1
    stack[++depth] = m
    for (k = 1; k <= nframework; k++) {
        next_m = framework[k]
        if (!((m, next_m) in graph)) continue
        if (state[next_m] == 1) {
            for (start = depth; stack[start] != next_m; start--) ;
            path = ""
            for (j = start; j <= depth; j++) path = path stack[j] " -> "
            violation("framework modules form a cycle: " path next_m)
            for (j = start; j <= depth; j++) edge_line(stack[j], (j < depth) ? stack[j + 1] : next_m)
        } else if (state[next_m] == 0) {
            visit(next_m)
        }
    }
    depth--
    state[m] = 2
    order[++norder] = m
}
FILENAME == ARGV[1] { modules[++nmodules] = $1; if (!isengine($1)) framework[++nframework] = $1; next }
FILENAME == ARGV[2] { files[$1] = 1; next }
FILENAME == ARGV[3] {
    if ($1 == "T") { target_module[$3] = $2; target_list[$3] = $4; has_targets[$2] = 1 }
    else { ndeps++; dep_target[ndeps] = $2; dep_name[ndeps] = $3 }
    next
}
{
    file = $1; line = $2; open = $3; inc = $4
    where = file ":" line " includes " quoted(open, inc)
    owner = moduleof(file)
    target = resolve(file, open, inc)
    if (target == "") {
        kind = platform(inc)
        if (kind != "" && layer(file) == "framework")
            violation("framework file includes a platform header (" kind "): " where)
        next
    }
    if (substr(target, 1, 4) != "src/") next
    tmod = moduleof(target)
    if (layer(file) == "engine" && layer(target) == "framework")
        violation("engine file includes a framework header: " where)
    if (tmod != "" && substr(target, length("src/" tmod "/") + 1) ~ /(^|\/)detail\// && owner != tmod)
        violation("file includes a header private to src/" tmod ": " where)
    if (owner != "" && tmod != "" && owner != tmod && !isengine(owner) && !isengine(tmod)) {
        if (!((owner, tmod) in evidence)) evidence[owner, tmod] = where
    }
}
END {
    for (i = 1; i <= ndeps; i++) {
        from = target_module[dep_target[i]]
        to = target_module[dep_name[i]]
        links = dep_target[i] " links " dep_name[i] " in " target_list[dep_target[i]]
        if (from != "" && !isengine(from) && platform_library(dep_name[i]) != "")
            violation("framework target links a platform library: " links)
        if (from == "" || to == "" || from == to) continue
        if (isengine(from) && !isengine(to))
            violation("engine target lists a framework target: " links)
        else if (from != "app" && !isengine(from) && !isengine(to) && !((from, to) in declared))
            declared[from, to] = "listed in the DEPS of " dep_target[i] " in " target_list[dep_target[i]]
    }
    for (i = 1; i <= nframework; i++) {
        if (!(framework[i] in has_targets))
            violation("src/" framework[i] "/CMakeLists.txt defines no target, so its DEPS cannot be checked")
    }
    for (key in evidence) {
        split(key, pair, SUBSEP)
        graph[pair[1], pair[2]] = 1
        if (!((pair[1], pair[2]) in declared) && (pair[1] in has_targets))
            violation("module " pair[1] " includes a header of " pair[2] " but no target in src/" pair[1] \
                      "/CMakeLists.txt lists one of " pair[2] "'"'"'s: " evidence[key])
    }
    for (key in declared) {
        split(key, pair, SUBSEP)
        graph[pair[1], pair[2]] = 1
    }
    for (i = 1; i <= nframework; i++)
        if (state[framework[i]] == 0) visit(framework[i])

    print "framework module graph, leaf first (module -> modules it includes; DEPS-only entries in brackets):"
    for (i = 1; i <= norder; i++) {
        m = order[i]
        text = ""
        for (k = 1; k <= nframework; k++) {
            to = framework[k]
            if ((m, to) in evidence) text = text " " to
            else if ((m, to) in declared) text = text " [" to "]"
        }
        print "  " m " ->" (text == "" ? " (nothing)" : text)
    }
    if (violations > 0) {
        print "layering: " violations " violation(s)"
        exit 1
    }
    print "layering: ok"
}' "$work/modules" "$work/files" "$work/targets" "$work/includes"
status=$?
set -e
exit $status
