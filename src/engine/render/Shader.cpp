/*
 * Reads shader text into passes, properties, tags and keyword groups, and compiles a program from
 * it when one is first asked for. Parse works line by line and throws ShaderFormatError with
 * source name and line number at the first mistake, so a shader that comes out of it is complete.
 * SelectVariant then picks the keywords that count for a draw, and Program builds GLSL for one
 * pass and such a variant, caching the result per device. The registry of named shaders, the
 * global keywords and the global property values are shared by the whole process and have no lock.
 */
#include "engine/render/Shader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/render/Graphics.h"

namespace kestrel {

namespace {

// Shaders by name. This and the three accessors below keep their data in function-local statics,
// built on first use, so code that runs during static initialization can already call them. The
// map owns its shaders: one stays alive at least until its name is registered again or the
// registry is cleared.
std::map<std::string, std::shared_ptr<Shader>>& registry() {
    static std::map<std::string, std::shared_ptr<Shader>> r;
    return r;
}
std::set<std::string>& keywords() {
    static std::set<std::string> k;
    return k;
}
// Steps when the set of global keywords may have changed, so a caller can compare two numbers
// instead of two sets to learn whether a chosen variant is still current.
uint64_t& keywordRevision() {
    static uint64_t r = 0;
    return r;
}
PropertySheet& globalSheet() {
    static PropertySheet s;
    return s;
}

// Splits a line into words; "double quoted" words may hold spaces.
std::vector<std::string> Words(const std::string& line, const std::string& where) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size()) break;
        // A quote counts only at the start of a word. `tag "My Key" x` gives three words, while
        // a"b c" gives the two words a"b and c". An empty pair of quotes gives an empty word, so
        // callers can't take a word to be non-empty.
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) throw ShaderFormatError(where + ": unterminated quoted text");
            out.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            out.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

float Number(const std::string& s, const std::string& where) {
    try {
        size_t used = 0;
        float v = std::stof(s, &used);
        // stof stops at the first character it can't use, so "1.5x" would pass as 1.5 without this
        // test. The exception thrown here, like those of stof for text that is no number or is out
        // of range, becomes a format error below.
        if (used != s.size()) throw std::invalid_argument(s);
        return v;
    } catch (const std::exception&) {
        throw ShaderFormatError(where + ": \"" + s + "\" is not a number");
    }
}

// Letters, digits and underscore, not starting with a digit. Keywords must pass this because
// Program writes each one into a #define line, where a space or sign would change what is defined.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Names are matched exactly, in lower case; ParseBlend, by contrast, accepts any case.
CompareFunction ParseCompare(const std::string& s, const std::string& where) {
    static const std::map<std::string, CompareFunction> names = {
        {"never", CompareFunction::Never},         {"less", CompareFunction::Less},
        {"equal", CompareFunction::Equal},         {"lequal", CompareFunction::LessEqual},
        {"greater", CompareFunction::Greater},     {"notequal", CompareFunction::NotEqual},
        {"gequal", CompareFunction::GreaterEqual}, {"always", CompareFunction::Always}};
    auto it = names.find(s);
    if (it == names.end()) throw ShaderFormatError(where + ": unknown depth test \"" + s + "\"");
    return it->second;
}

BlendFactor ParseBlend(const std::string& s, const std::string& where) {
    static const std::map<std::string, BlendFactor> names = {
        {"zero", BlendFactor::Zero},
        {"one", BlendFactor::One},
        {"srccolor", BlendFactor::SrcColor},
        {"oneminussrccolor", BlendFactor::OneMinusSrcColor},
        {"srcalpha", BlendFactor::SrcAlpha},
        {"oneminussrcalpha", BlendFactor::OneMinusSrcAlpha},
        {"dstcolor", BlendFactor::DstColor},
        {"oneminusdstcolor", BlendFactor::OneMinusDstColor},
        {"dstalpha", BlendFactor::DstAlpha},
        {"oneminusdstalpha", BlendFactor::OneMinusDstAlpha},
        {"srcalphasaturate", BlendFactor::SrcAlphaSaturate}};
    auto it = names.find(AsciiLower(s));
    if (it == names.end()) throw ShaderFormatError(where + ": unknown blend factor \"" + s + "\"");
    return it->second;
}

// A whole number in [lo, hi], or a format error.
int WholeNumber(const std::string& s, int lo, int hi, const std::string& where) {
    int v = 0;
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+10" is read
    // from "10" and gives 10.
    auto [end, ec] = std::from_chars(s.data() + (s.size() && s[0] == '+' ? 1 : 0), s.data() + s.size(), v);
    // Reading must end at the end of the text, which refuses "12x". A number too large for int is
    // reported through `ec`, so it can't wrap into the permitted range.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        throw ShaderFormatError(where + ": \"" + s + "\" is not a whole number from " + std::to_string(lo) +
                                " to " + std::to_string(hi));
    return v;
}

// Accepts a queue name, a name with an offset, or a bare number. "Geometry+10" is split at index 8
// into the name and "+10", giving the Geometry value plus 10; "2500" matches no name and is read
// as a number.
int ParseQueue(const std::string& s, const std::string& where) {
    static const std::map<std::string, int> names = {{"Background", RenderQueue::Background},
                                                     {"Geometry", RenderQueue::Geometry},
                                                     {"AlphaTest", RenderQueue::AlphaTest},
                                                     {"Transparent", RenderQueue::Transparent},
                                                     {"Overlay", RenderQueue::Overlay}};
    size_t sign = s.find_first_of("+-");
    auto it = names.find(s.substr(0, sign));
    int queue =
        it != names.end()
            ? it->second + (sign == std::string::npos ? 0 : WholeNumber(s.substr(sign), -5000, 5000, where))
            : WholeNumber(s, 0, 5000, where);
    // A bare number was already checked, but a name plus an offset that is in range by itself can
    // still leave the range, as "Background-5000" would if Background is below 5000.
    if (queue < 0 || queue > 5000)
        throw ShaderFormatError(where + ": render queue " + s + " is outside 0 .. 5000");
    return queue;
}

// The next line without its carriage return; counts lines.
bool NextLine(std::istream& in, std::string& line, int& lineNo) {
    if (!std::getline(in, line)) return false;
    ++lineNo;
    // Lets files with Windows line ends read like others. Words would skip the carriage return as
    // white space, but glsl lines are copied whole and would keep it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// A line of exactly `n` words (the key and its values).
void NeedWords(const std::vector<std::string>& w, size_t n, const std::string& where) {
    if (w.size() != n)
        throw ShaderFormatError(where + ": \"" + w[0] + "\" takes " + std::to_string(n - 1) + " value(s)");
}

// property NAME float DEFAULT | range MIN MAX DEFAULT | color R G B A | vector X Y Z W
//          | texture white|black|gray|bump
ShaderProperty ParseProperty(const std::vector<std::string>& w, const std::string& where) {
    if (w.size() < 3) throw ShaderFormatError(where + ": \"property\" needs a name and a type");
    ShaderProperty p;
    p.name = w[1];
    p.id = PropertyId::Get(p.name);
    if (!IsIdentifier(p.name)) throw ShaderFormatError(where + ": bad property name \"" + p.name + "\"");
    const std::string& type = w[2];
    if (type == "float") {
        NeedWords(w, 4, where);
        p.type = ShaderPropertyType::Float;
        p.defaultValue.x = Number(w[3], where);
    } else if (type == "range") {
        NeedWords(w, 6, where);
        p.type = ShaderPropertyType::Range;
        p.rangeMin = Number(w[3], where);
        p.rangeMax = Number(w[4], where);
        p.defaultValue.x = Number(w[5], where);
    } else if (type == "color" || type == "vector") {
        NeedWords(w, 7, where);
        p.type = type == "color" ? ShaderPropertyType::Color : ShaderPropertyType::Vector;
        p.defaultValue = {Number(w[3], where), Number(w[4], where), Number(w[5], where), Number(w[6], where)};
    } else if (type == "texture") {
        NeedWords(w, 4, where);
        p.type = ShaderPropertyType::Texture;
        if (w[3] != "white" && w[3] != "black" && w[3] != "gray" && w[3] != "bump")
            throw ShaderFormatError(where + ": texture default must be white, black, gray or bump");
        p.defaultTexture = w[3];
    } else {
        throw ShaderFormatError(where + ": unknown property type \"" + type + "\"");
    }
    return p;
}

// keywords KW1 KW2 ... ("_" for none of them)
std::vector<std::string> ParseKeywordGroup(const std::vector<std::string>& w, const std::string& where) {
    if (w.size() < 2) throw ShaderFormatError(where + ": \"keywords\" needs at least one keyword");
    std::vector<std::string> group;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] != "_" && !IsIdentifier(w[i]))
            throw ShaderFormatError(where + ": bad keyword \"" + w[i] + "\"");
        group.push_back(w[i]);
    }
    return group;
}

bool IsStateKey(const std::string& key) {
    return key == "cull" || key == "ztest" || key == "zwrite" || key == "blend" || key == "colormask";
}

CullMode ParseCull(const std::string& s, const std::string& where) {
    if (s == "back") return CullMode::Back;
    if (s == "front") return CullMode::Front;
    if (s == "off") return CullMode::Off;
    throw ShaderFormatError(where + ": cull is back, front or off");
}

// "0", or letters of R, G, B, A in any case and order.
uint8_t ParseColorMask(const std::string& s, const std::string& where) {
    uint8_t mask = 0;
    if (s == "0") return mask;
    for (char c : s) {
        // The position in "RGBA" is the bit number, so R is 1, G is 2, B is 4 and A is 8. "RB"
        // gives 1 | 4 = 5, and "ga" gives 2 | 8 = 10; a repeated letter changes nothing.
        size_t i = std::string("RGBA").find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (i == std::string::npos) throw ShaderFormatError(where + ": colormask letters are R, G, B, A");
        mask |= static_cast<uint8_t>(1u << i);
    }
    return mask;
}

// "[NAME]": the id of a declared float property NAME that gives a state value per draw; -1 for a
// plain word.
int StateProperty(const std::string& word, const std::vector<ShaderProperty>& properties,
                  const std::string& where) {
    if (word.size() < 2 || word.front() != '[' || word.back() != ']') return -1;
    std::string name = word.substr(1, word.size() - 2);
    for (auto& p : properties)
        if (p.name == name) {
            if (p.type != ShaderPropertyType::Float && p.type != ShaderPropertyType::Range)
                throw ShaderFormatError(where + ": state property " + name + " is not a float");
            return p.id;
        }
    throw ShaderFormatError(where + ": state property " + name + " is not declared");
}

// A pass's fixed-function state line (IsStateKey). A value in brackets names a float property.
void ParseStateLine(ShaderPass& pass, const std::vector<ShaderProperty>& properties,
                    const std::vector<std::string>& w, const std::string& where) {
    RenderState& state = pass.state;
    RenderStateProperties& from = pass.stateProperties;
    const std::string& key = w[0];
    auto property = [&](size_t i) { return StateProperty(w[i], properties, where); };
    if (key == "cull") {
        NeedWords(w, 2, where);
        from.cull = property(1);
        if (from.cull < 0) state.cull = ParseCull(w[1], where);
    } else if (key == "ztest") {
        NeedWords(w, 2, where);
        from.zTest = property(1);
        if (from.zTest < 0) state.zTest = ParseCompare(w[1], where);
    } else if (key == "zwrite") {
        NeedWords(w, 2, where);
        from.zWrite = property(1);
        // Checked only for a plain word; for a bracketed name w[1] is the name with its brackets
        // and would fail.
        if (from.zWrite < 0 && w[1] != "on" && w[1] != "off")
            throw ShaderFormatError(where + ": zwrite is on or off");
        if (from.zWrite < 0) state.zWrite = w[1] == "on";
    } else if (key == "blend") {
        // Tested before the word count, because "blend off" has two words and the factor form
        // three. The ids are reset so that an earlier "blend [A] [B]" in the pass leaves nothing
        // behind.
        if (w.size() == 2 && w[1] == "off") {
            state.blend = false;
            from.srcBlend = from.dstBlend = -1;
        } else {
            NeedWords(w, 3, where);
            state.blend = true;
            from.srcBlend = property(1);
            from.dstBlend = property(2);
            // One and Zero only fill the place of a factor that a property gives; the two sides
            // are independent, so "blend [Src] zero" mixes an id with a fixed factor.
            state.srcBlend = from.srcBlend < 0 ? ParseBlend(w[1], where) : BlendFactor::One;
            state.dstBlend = from.dstBlend < 0 ? ParseBlend(w[2], where) : BlendFactor::Zero;
        }
    } else {
        NeedWords(w, 2, where);
        state.colorMask = ParseColorMask(w[1], where);
    }
}

// The lines after "glsl" up to a line that is only "endglsl"; `where` names the glsl line.
std::string ReadGlslBlock(std::istream& in, int& lineNo, const std::string& sourceName,
                          const std::string& where) {
    std::string line, body;
    while (NextLine(in, line, lineNo)) {
        // The line is split only to recognize "endglsl" with any indentation; the body receives
        // the line unsplit, keeping its spacing.
        auto t = Words(line, sourceName + ":" + std::to_string(lineNo));
        if (t.size() == 1 && t[0] == "endglsl") {
            if (body.find_first_not_of(" \t\n") == std::string::npos)
                throw ShaderFormatError(where + ": empty glsl block");
            return body;
        }
        body += line;
        body += '\n';
    }
    throw ShaderFormatError(where + ": glsl block without endglsl");
}

}  // namespace

Shader::Shader() : Object("Shader") {}

Shader::~Shader() {
    ReleasePrograms();
}

// Destroys the programs only if the current device is the one that made them. Program ids mean
// something only on their own device, and on another the same number could belong to a different
// program. In either case the cache is emptied and the generation steps, which marks ids taken
// earlier as out of date.
void Shader::ReleasePrograms() {
    GpuDevice* current = Graphics::hasDevice() ? &Graphics::device() : nullptr;
    if (current && current->serial() == programDevice_)
        for (auto& [k, p] : programs_)
            current->DestroyProgram(p);
    programs_.clear();
    ++programGeneration_;
}

// `pass` is null until the first "pass" line and then points to the latest one, which decides
// where a line belongs: properties and keywords must come before it, state and glsl after it.
// emplace_back may move the passes, but `pass` is set again from its result each time, so it never
// points into old storage. The shader is returned only after CheckComplete; an exception on the
// way frees it.
std::shared_ptr<Shader> Shader::Parse(const std::string& text, const std::string& sourceName) {
    auto shader = std::shared_ptr<Shader>(new Shader());
    shader->sourceName_ = sourceName;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    ShaderPass* pass = nullptr;
    bool named = false;
    while (NextLine(in, line, lineNo)) {
        std::string where = sourceName + ":" + std::to_string(lineNo);
        auto w = Words(line, where);
        // Only whole-line comments are skipped. After a value, "//" and what follows count as
        // further words, so "cull off // both sides" fails the word count.
        if (w.empty() || w[0].rfind("//", 0) == 0) continue;
        const std::string& key = w[0];
        if (key == "shader") {
            NeedWords(w, 2, where);
            if (named) throw ShaderFormatError(where + ": a second \"shader\" line");
            if (w[1].empty()) throw ShaderFormatError(where + ": empty shader name");
            shader->SetName(w[1]);
            named = true;
        } else if (key == "tag") {
            NeedWords(w, 3, where);
            (pass ? pass->tags : shader->tags_)[w[1]] = w[2];
            // Only a Queue tag before the first pass sets the shader's render queue; inside a pass
            // it is kept as a plain tag.
            if (!pass && w[1] == "Queue") shader->renderQueue_ = ParseQueue(w[2], where);
        } else if (key == "property") {
            if (pass) throw ShaderFormatError(where + ": properties come before the first pass");
            ShaderProperty p = ParseProperty(w, where);
            if (shader->FindProperty(p.name))
                throw ShaderFormatError(where + ": property " + p.name + " declared twice");
            shader->properties_.push_back(p);
        } else if (key == "keywords") {
            if (pass) throw ShaderFormatError(where + ": keywords come before the first pass");
            shader->keywordGroups_.push_back(ParseKeywordGroup(w, where));
        } else if (key == "pass") {
            if (w.size() > 2) throw ShaderFormatError(where + ": \"pass\" takes at most a name");
            pass = &shader->passes_.emplace_back();
            if (w.size() == 2) pass->name = w[1];
        } else if (IsStateKey(key)) {
            if (!pass) throw ShaderFormatError(where + ": \"" + key + "\" belongs to a pass");
            ParseStateLine(*pass, shader->properties_, w, where);
        } else if (key == "glsl") {
            if (!pass) throw ShaderFormatError(where + ": a glsl block belongs to a pass");
            if (!pass->glsl.empty()) throw ShaderFormatError(where + ": a second glsl block in one pass");
            pass->firstLine = lineNo + 1;
            pass->glsl = ReadGlslBlock(in, lineNo, sourceName, where);
        } else {
            throw ShaderFormatError(where + ": unknown line \"" + key + "\"");
        }
    }
    shader->CheckComplete(named);
    return shader;
}

// A shader needs its name, a pass, and a glsl block in every pass.
void Shader::CheckComplete(bool named) const {
    if (!named) throw ShaderFormatError(sourceName_ + ": no \"shader\" line");
    if (passes_.empty()) throw ShaderFormatError(sourceName_ + ": no pass");
    for (size_t i = 0; i < passes_.size(); ++i)
        if (passes_[i].glsl.empty())
            throw ShaderFormatError(sourceName_ + ": pass " + std::to_string(i) + " has no glsl block");
}

std::shared_ptr<Shader> Shader::LoadFile(const std::string& path) {
    // Binary mode hands the bytes over unchanged; NextLine deals with carriage returns itself.
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ShaderFormatError(path + ": cannot be read");
    std::ostringstream s;
    s << f.rdbuf();
    return Parse(s.str(), path);
}

// Loads the .shader files directly in the directory, without going into subfolders, and returns
// how many were registered. A file that can't be read or parsed is logged and skipped, so one bad
// shader doesn't stop the others.
int Shader::LoadDirectory(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(directory, ec))
        if (e.path().extension() == ".shader") files.push_back(e.path());
    if (ec) {
        Debug::LogError("Shader.LoadDirectory: " + directory + ": " + ec.message());
        return 0;
    }
    // Directory order is unspecified. Sorting makes the outcome repeatable when two files give the
    // same shader name: the later path is registered last and wins.
    std::sort(files.begin(), files.end());
    int added = 0;
    for (auto& p : files) {
        try {
            Register(LoadFile(p.string()));
            ++added;
        } catch (const ShaderFormatError& e) {
            Debug::LogError(std::string("Shader.LoadDirectory: ") + e.what());
        }
    }
    return added;
}

// Filed under the name it has now; a later SetName doesn't move the entry. A shader already
// registered under that name is replaced, though others who hold it keep it.
void Shader::Register(const std::shared_ptr<Shader>& shader) {
    if (!shader) return;
    registry()[shader->name()] = shader;
}

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
    auto it = registry().find(name);
    // The registry can still hold a shader that was destroyed as an object, and that counts as not
    // found.
    if (it == registry().end() || it->second->IsDestroyed()) return nullptr;
    return it->second;
}

std::vector<std::shared_ptr<Shader>> Shader::All() {
    std::vector<std::shared_ptr<Shader>> out;
    for (auto& [k, v] : registry())
        out.push_back(v);
    return out;
}

void Shader::ClearRegistry() {
    registry().clear();
}

void Shader::EnableKeyword(const std::string& k) {
    // The revision steps only if the set really changed, so enabling a keyword that is already on
    // doesn't make anyone choose variants again.
    if (keywords().insert(k).second) ++keywordRevision();
}
void Shader::DisableKeyword(const std::string& k) {
    if (keywords().erase(k)) ++keywordRevision();
}
uint64_t Shader::globalKeywordRevision() {
    return keywordRevision();
}
bool Shader::IsKeywordEnabled(const std::string& k) {
    return keywords().count(k) != 0;
}
const std::set<std::string>& Shader::globalKeywords() {
    return keywords();
}
void Shader::SetGlobalFloat(int id, float v) {
    globalSheet().SetFloat(id, v);
}
void Shader::SetGlobalVector(int id, Vector4 v) {
    globalSheet().SetVector(id, v);
}
void Shader::SetGlobalMatrix(int id, const Matrix4x4& m) {
    globalSheet().SetMatrix(id, m);
}
void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture> t) {
    globalSheet().SetTexture(id, std::move(t));
}
float Shader::GetGlobalFloat(int id) {
    // A value that was never set reads as 0, a vector as a default Vector4 and a matrix as the
    // identity.
    return globalSheet().GetFloat(id).value_or(0.0f);
}
Vector4 Shader::GetGlobalVector(int id) {
    return globalSheet().GetVector(id).value_or(Vector4());
}
Matrix4x4 Shader::GetGlobalMatrix(int id) {
    return globalSheet().GetMatrix(id).value_or(Matrix4x4::identity());
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(int id) {
    return globalSheet().GetTexture(id);
}
const PropertySheet& Shader::globals() {
    return globalSheet();
}
// Steps the revision even when no keyword was on; the cost is at most a needless new choice of
// variants.
void Shader::ResetGlobals() {
    keywords().clear();
    ++keywordRevision();
    globalSheet().Clear();
}

std::string Shader::GetTag(const std::string& tag, const std::string& fallback) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? fallback : it->second;
}

// Returns a pointer into properties_, valid while the shader lives and its property list doesn't
// change.
const ShaderProperty* Shader::FindProperty(const std::string& name) const {
    for (auto& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

int Shader::FindPass(const std::string& name) const {
    for (size_t i = 0; i < passes_.size(); ++i)
        if (passes_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Each group adds at most one keyword: the first listed that is on in `enabled`, globally or in
// `extra`. With the group "_ A B" and both A and B on, the result holds A; with neither on, the
// group adds nothing. A keyword that no group lists is never returned, however it was enabled. The
// result follows the order of the groups, not that in which keywords were enabled, so equal
// choices give Program equal cache keys.
std::vector<std::string> Shader::SelectVariant(const std::set<std::string>& enabled,
                                               const std::vector<std::string>& extra) const {
    std::vector<std::string> out;
    const auto& global = keywords();
    for (auto& group : keywordGroups_) {
        for (auto& k : group) {
            if (k == "_") continue;
            if (enabled.count(k) || global.count(k) ||
                std::find(extra.begin(), extra.end(), k) != extra.end()) {
                out.push_back(k);
                break;
            }
        }
    }
    return out;
}

// Returns the program for one pass and variant, compiling it on the first request. `variant`
// should come from SelectVariant or keep a fixed order, because the same keywords in another order
// form another key and compile again. If CreateProgram throws, nothing is stored and the next call
// tries again.
uint32_t Shader::Program(GpuDevice& device, int passIndex, const std::vector<std::string>& variant) {
    if (passIndex < 0 || passIndex >= passCount())
        throw GpuError("shader \"" + name() + "\" has no pass " + std::to_string(passIndex));
    // Must come before the lookup, or an id made on the earlier device would be returned for this
    // one.
    if (device.serial() != programDevice_) {
        programs_.clear();  // made on another device, which frees its own resources
        ++programGeneration_;
        programDevice_ = device.serial();
    }
    // Pass 1 with FOG and SKINNED gives "1|FOG SKINNED ". The bar ends the pass number, and the
    // part after it is reused in the program's name below.
    std::string key = std::to_string(passIndex) + "|";
    for (auto& k : variant)
        key += k + " ";
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second;
    const ShaderPass& p = passes_[static_cast<size_t>(passIndex)];
    std::string defines;
    for (auto& k : variant)
        defines += "#define " + k + " 1\n";
    std::string body = "#line " + std::to_string(p.firstLine) + "\n" + p.glsl;
    GpuProgramSource src;
    src.name = name() + (p.name.empty() ? "" : " pass " + p.name) +
               (variant.empty() ? "" : " [" + key.substr(key.find('|') + 1) + "]");
    // Both stages compile the same text; VERTEX or FRAGMENT tells the pass which half to keep. The
    // order matters: GLSL wants #version first, and the keyword defines must precede the prelude,
    // which itself tests SKINNED. The #line at the start of the body stops the lines added before
    // it from shifting the numbers in messages.
    src.vertex = "#version 450 core\n#define VERTEX 1\n" + defines + ShaderPrelude() + body;
    src.fragment = "#version 450 core\n#define FRAGMENT 1\n" + defines + ShaderPrelude() + body;
    uint32_t program = device.CreateProgram(src);
    programs_[key] = program;
    return program;
}

// Really compiles every pass, without keywords, and stops at the first failure. Success therefore
// says nothing about the variants with keywords. The programs stay in the cache, so a later draw
// without keywords finds them ready.
bool Shader::IsSupportedOn(GpuDevice& device, std::string* error) {
    try {
        for (int i = 0; i < passCount(); ++i)
            Program(device, i, {});
        return true;
    } catch (const GpuError& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool Shader::isSupported() {
    // The device is asked for only if there is one; without a device no shader counts as
    // supported.
    return Graphics::hasDevice() && IsSupportedOn(Graphics::device());
}

const std::string& ShaderPrelude() {
    // With SKINNED, k_ObjectToWorld and k_WorldToObject become macros, which must follow the
    // uniforms of the same names or their declarations would be rewritten too. Normals use the
    // transposed inverse, so they stay perpendicular under uneven scale. Linear fog from 10 to 110
    // at distance 60 gives (110 - 60) / 100 = 0.5; the max() avoids dividing by zero when start
    // equals end. The 256 bone matrices take 256 * 64 = 16384 bytes, the block size that OpenGL
    // guarantees at least.
    static const std::string prelude = R"(
uniform mat4 k_ObjectToWorld;
uniform mat4 k_WorldToObject;
uniform mat4 k_MatrixV;
uniform mat4 k_MatrixP;
uniform mat4 k_MatrixVP;
uniform vec4 k_WorldSpaceCameraPos;
uniform vec4 k_Time;
uniform vec4 k_ScreenParams;
uniform vec4 k_MainLightDir;
uniform vec4 k_MainLightColor;
uniform vec4 k_AmbientColor;
uniform vec4 k_FogColor;
uniform vec4 k_FogParams;
uniform vec4 k_LightmapST;
uniform sampler2D k_Lightmap;
#ifdef VERTEX
layout(location = 0) in vec3 k_Position;
layout(location = 1) in vec3 k_Normal;
layout(location = 2) in vec4 k_Tangent;
layout(location = 3) in vec4 k_Color;
layout(location = 4) in vec2 k_TexCoord0;
layout(location = 5) in vec2 k_TexCoord1;
layout(location = 8) in vec2 k_TexCoord2;
layout(location = 9) in vec2 k_TexCoord3;
#ifdef SKINNED
// Skinned draws: the vertex's bones blended by its weights take the place of the object matrix
// (which is the identity for them), so code written for k_ObjectToWorld draws skinned meshes.
layout(location = 6) in uvec4 k_BoneIndices;
layout(location = 7) in vec4 k_BoneWeights;
layout(std140, binding = 0) uniform k_BonesBlock { mat4 k_Bones[256]; };
mat4 k_SkinMatrix() {
    return k_Bones[k_BoneIndices.x] * k_BoneWeights.x + k_Bones[k_BoneIndices.y] * k_BoneWeights.y +
           k_Bones[k_BoneIndices.z] * k_BoneWeights.z + k_Bones[k_BoneIndices.w] * k_BoneWeights.w;
}
#define k_ObjectToWorld k_SkinMatrix()
#define k_WorldToObject inverse(k_SkinMatrix())
#endif
vec4 k_ObjectToClip(vec3 p) { return k_MatrixVP * (k_ObjectToWorld * vec4(p, 1.0)); }
vec3 k_ObjectToWorldNormal(vec3 n) { return normalize(transpose(mat3(k_WorldToObject)) * n); }
#endif
// Fog factor (1: no fog) for a view-space distance; k_FogParams = (mode, density, start, end).
float k_FogFactor(float dist) {
    int mode = int(k_FogParams.x + 0.5);
    if (mode == 1) return clamp((k_FogParams.w - dist) / max(k_FogParams.w - k_FogParams.z, 1e-5), 0.0, 1.0);
    if (mode == 2) return clamp(exp(-k_FogParams.y * dist), 0.0, 1.0);
    if (mode == 3) { float d = k_FogParams.y * dist; return clamp(exp(-d * d), 0.0, 1.0); }
    return 1.0;
}
)";
    return prelude;
}

}  // namespace kestrel
