/*
 * Builds an animator's state machine from code or from JSON and checks that its parts agree.
 * Transitions hold their destination as an index into states_, so a state has to exist before a
 * transition can name it. Decode therefore reads parameters, then all states, then transitions,
 * then the default state. Each decoded transition goes through Validate by way of a small probe
 * controller, so both ways of building share one rule for conditions. Mistakes surface as
 * std::invalid_argument when building in code and as AssetError with a JSON path when decoding.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/anim/detail/JsonReading.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/JsonText.h"
#include "engine/io/Json.h"

namespace kestrel {

void AnimatorController::AddParameter(const std::string& name, AnimatorControllerParameterType type) {
    AnimatorControllerParameter p;
    p.name = name;
    p.type = type;
    AddParameter(std::move(p));
}

// Both checks run before the move, so a refused parameter leaves the list as it was.
void AnimatorController::AddParameter(AnimatorControllerParameter parameter) {
    if (parameter.name.empty()) throw std::invalid_argument("AnimatorController: a parameter needs a name");
    if (FindParameter(parameter.name) >= 0)
        throw std::invalid_argument("AnimatorController: a second parameter named \"" + parameter.name +
                                    "\"");
    parameters_.push_back(std::move(parameter));
}

// Returns the position in states_, which stays right because this class only appends states. A
// null motion is accepted.
int AnimatorController::AddState(const std::string& name, std::shared_ptr<AnimationClip> motion,
                                 float speed) {
    if (name.empty()) throw std::invalid_argument("AnimatorController: a state needs a name");
    if (FindState(name) >= 0)
        throw std::invalid_argument("AnimatorController: a second state named \"" + name + "\"");
    states_.push_back({name, std::move(motion), speed, {}});
    return static_cast<int>(states_.size()) - 1;
}

// Both names are resolved before anything is added, so a bad name changes nothing. The same state
// may be given twice, which makes a transition to itself.
AnimatorStateTransition& AnimatorController::AddTransition(const std::string& from, const std::string& to) {
    int f = FindState(from), t = FindState(to);
    if (f < 0) throw std::invalid_argument("AnimatorController: no state named \"" + from + "\"");
    if (t < 0) throw std::invalid_argument("AnimatorController: no state named \"" + to + "\"");
    AnimatorStateTransition tr;
    tr.destinationState = t;
    states_[static_cast<size_t>(f)].transitions.push_back(tr);
    return states_[static_cast<size_t>(f)].transitions.back();
}

// The reference returned points into anyState_, so finish setting up one any-state transition
// before adding the next, which may reallocate the vector.
AnimatorStateTransition& AnimatorController::AddAnyStateTransition(const std::string& to) {
    int t = FindState(to);
    if (t < 0) throw std::invalid_argument("AnimatorController: no state named \"" + to + "\"");
    AnimatorStateTransition tr;
    tr.destinationState = t;
    anyState_.push_back(tr);
    return anyState_.back();
}

// Compares names exactly, case included, in a linear scan. AddState and Decode refuse repeats, so
// at most one entry can match.
int AnimatorController::FindState(const std::string& name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(const std::string& name) const {
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return static_cast<int>(i);
    return -1;
}

// An unset defaultState gives state 0. A name that matches nothing gives -1 even when states
// exist, so -1 does not prove the controller is empty.
int AnimatorController::defaultStateIndex() const {
    if (states_.empty()) return -1;
    if (defaultState.empty()) return 0;
    return FindState(defaultState);
}

// defaultState and the conditions can be set without any check, so errors in them only show up
// here. The first problem found ends the check.
void AnimatorController::Validate() const {
    if (!defaultState.empty() && FindState(defaultState) < 0)
        throw std::invalid_argument("AnimatorController: the default state \"" + defaultState +
                                    "\" does not exist");
    auto check = [&](const AnimatorStateTransition& t, const std::string& where) {
        if (t.destinationState < 0 || t.destinationState >= static_cast<int>(states_.size()))
            throw std::invalid_argument("AnimatorController: " + where + " leads to no state");
        for (const AnimatorCondition& c : t.conditions) {
            int p = FindParameter(c.parameter);
            if (p < 0)
                throw std::invalid_argument("AnimatorController: " + where +
                                            " tests the missing parameter \"" + c.parameter + "\"");
            auto type = parameters_[static_cast<size_t>(p)].type;
            bool flag = type == AnimatorControllerParameterType::Bool ||
                        type == AnimatorControllerParameterType::Trigger;
            bool flagMode = c.mode == AnimatorConditionMode::If || c.mode == AnimatorConditionMode::IfNot;
            // Flags pair with If and IfNot, numbers with the four comparisons. A Bool tested with
            // Greater gives flag true and flagMode false and is refused; a Float tested with
            // Equals gives false twice and passes.
            if (flag != flagMode)
                throw std::invalid_argument("AnimatorController: " + where + " tests \"" + c.parameter +
                                            "\" in a way its type does not allow");
        }
    };
    for (const AnimatorState& s : states_)
        for (const AnimatorStateTransition& t : s.transitions)
            check(t, "a transition from \"" + s.name + "\"");
    for (const AnimatorStateTransition& t : anyState_)
        check(t, "an any-state transition");
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {

using Value = rapidjson::Value;
// Bounds the parameter list and each transition list as well as the states.
constexpr rapidjson::SizeType kMaxStates = 1024;
constexpr rapidjson::SizeType kMaxConditions = 64;

// Typed getters over JsonReading that name the failing member in the error. Call Members on a
// value before using them on it, because Find needs a JSON object and does not check for one.
struct Reader : detail::JsonReading {
    // `required` concerns absence only: a member holding "" passes, so callers that need text test
    // for it themselves. The explicit length keeps any embedded zero characters.
    std::string String(const Value& obj, const char* name, const std::string& path, bool required) const {
        const Value* v = Find(obj, name);
        if (!v) {
            if (required) Fail(JsonPathMember(path, name), "missing");
            return {};
        }
        if (!v->IsString()) Fail(JsonPathMember(path, name), "expected a string");
        return std::string(v->GetString(), v->GetStringLength());
    }
    // The range is tested while the value is still a double, before the narrowing cast. For
    // instance 1e39 is finite as a double but beyond the largest float, so it fails.
    float Number(const Value& obj, const char* name, const std::string& path, float fallback) const {
        const Value* v = Find(obj, name);
        if (!v) return fallback;
        double d;
        if (!JsonToFloat(*v, d) || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            Fail(JsonPathMember(path, name), "expected a finite number");
        return static_cast<float>(d);
    }
    bool Bool(const Value& obj, const char* name, const std::string& path, bool fallback) const {
        const Value* v = Find(obj, name);
        if (!v) return fallback;
        if (!v->IsBool()) Fail(JsonPathMember(path, name), "expected true or false");
        return v->GetBool();
    }
    // Null means the member is absent, while an empty array comes back as a valid pointer. A
    // length equal to max is still accepted.
    const Value* Array(const Value& obj, const char* name, const std::string& path,
                       rapidjson::SizeType max) const {
        const Value* v = Find(obj, name);
        if (!v) return nullptr;
        if (!v->IsArray()) Fail(JsonPathMember(path, name), "expected an array");
        if (v->Size() > max)
            Fail(JsonPathMember(path, name), "more than " + std::to_string(max) + " entries");
        return v;
    }
};

}  // namespace

// Builds into a fresh controller that is returned only at the end, so a failure part way through
// throws and hands out nothing half read.
std::shared_ptr<AnimatorController> AnimatorController::Decode(std::string_view json,
                                                               const std::string& source,
                                                               const ClipLookup& clips) {
    rapidjson::Document doc;
    if (auto err = ParseJson<rapidjson::kParseDefaultFlags>(doc, json))
        throw AssetError(
            source, "", "not JSON (" + TextPosition::Of(json, err->offset).ToString() + "): " + err->message);
    Reader r{{source}};
    r.Members(doc, {"format", "name", "parameters", "states", "anyStateTransitions", "defaultState"}, "$");
    const Value* format = r.Find(doc, "format");
    // IsInt comes before GetInt, which requires an integer. A missing format, the string "1" and
    // 1.0 are all refused.
    if (!format || !format->IsInt() || format->GetInt() != 1)
        r.Fail("$.format", "unsupported controller format (this build reads format 1)");
    auto c = std::make_shared<AnimatorController>(r.String(doc, "name", "$", false));

    if (const Value* params = r.Array(doc, "parameters", "$", kMaxStates)) {
        for (rapidjson::SizeType i = 0; i < params->Size(); ++i) {
            const std::string p = JsonPathIndex("$.parameters", i);
            const Value& v = (*params)[i];
            r.Members(v, {"name", "type", "default"}, p);
            AnimatorControllerParameter param;
            param.name = r.String(v, "name", p, true);
            std::string type = r.String(v, "type", p, true);
            if (type == "float") {
                param.type = AnimatorControllerParameterType::Float;
                param.defaultFloat = r.Number(v, "default", p, 0);
            } else if (type == "int") {
                param.type = AnimatorControllerParameterType::Int;
                // Read directly as an integer because Number goes through float, which cannot hold
                // every int: 16777217 would come back as 16777216.
                const Value* d = r.Find(v, "default");
                if (d && !d->IsInt()) r.Fail(p + ".default", "expected a 32-bit integer");
                param.defaultInt = d ? d->GetInt() : 0;
            } else if (type == "bool") {
                param.type = AnimatorControllerParameterType::Bool;
                param.defaultBool = r.Bool(v, "default", p, false);
            } else if (type == "trigger") {
                param.type = AnimatorControllerParameterType::Trigger;
                if (r.Find(v, "default")) r.Fail(p + ".default", "a trigger has no default");
            } else {
                r.Fail(p + ".type", "unknown parameter type \"" + type + "\" (float, int, bool or trigger)");
            }
            if (c->FindParameter(param.name) >= 0)
                r.Fail(p + ".name", "a second parameter \"" + param.name + "\"");
            if (param.name.empty()) r.Fail(p + ".name", "a parameter needs a name");
            c->parameters_.push_back(std::move(param));
        }
    }

    const Value* states = r.Array(doc, "states", "$", kMaxStates);
    if (!states || states->Empty()) r.Fail("$.states", "a controller needs at least one state");
    // States first, so that transitions may lead to states listed after them.
    for (rapidjson::SizeType i = 0; i < states->Size(); ++i) {
        const std::string p = JsonPathIndex("$.states", i);
        const Value& v = (*states)[i];
        r.Members(v, {"name", "clip", "speed", "transitions"}, p);
        std::string name = r.String(v, "name", p, true);
        if (name.empty()) r.Fail(p + ".name", "a state needs a name");
        if (c->FindState(name) >= 0) r.Fail(p + ".name", "a second state \"" + name + "\"");
        std::shared_ptr<AnimationClip> clip;
        // An absent clip and an explicit null both give a state without motion.
        if (const Value* cv = r.Find(v, "clip"); cv && !cv->IsNull()) {
            std::string clipName = r.String(v, "clip", p, true);
            try {
                // An empty ClipLookup counts as finding nothing, so any named clip then fails
                // below while states without clips still load.
                clip = clips ? clips(clipName) : nullptr;
            } catch (const std::invalid_argument& e) {
                r.Fail(p + ".clip", e.what());
            }
            if (!clip) r.Fail(p + ".clip", "no clip named \"" + clipName + "\"");
        }
        // One state is pushed for each array entry, which keeps JSON indices and states_ indices
        // equal for the transition pass.
        c->states_.push_back({name, clip, r.Number(v, "speed", p, 1), {}});
    }
    // Reads one transition of either kind. It relies on every parameter and state being in c
    // already, since it resolves the destination and checks the conditions against them.
    auto readTransition = [&](const Value& v, const std::string& p, bool any) {
        // canTransitionToSelf is known only on any-state transitions, so on an ordinary one it
        // fails as an unknown member.
        if (any)
            r.Members(
                v,
                {"to", "conditions", "hasExitTime", "exitTime", "duration", "offset", "canTransitionToSelf"},
                p);
        else
            r.Members(v, {"to", "conditions", "hasExitTime", "exitTime", "duration", "offset"}, p);
        AnimatorStateTransition t;
        std::string to = r.String(v, "to", p, true);
        t.destinationState = c->FindState(to);
        if (t.destinationState < 0) r.Fail(p + ".to", "no state named \"" + to + "\"");
        t.hasExitTime = r.Bool(v, "hasExitTime", p, false);
        // The exit time is read and checked even when hasExitTime is false. Values above 1 are
        // accepted.
        t.exitTime = r.Number(v, "exitTime", p, 1);
        t.duration = r.Number(v, "duration", p, 0);
        t.offset = r.Number(v, "offset", p, 0);
        if (t.exitTime < 0) r.Fail(p + ".exitTime", "must not be negative");
        if (t.duration < 0) r.Fail(p + ".duration", "must not be negative");
        if (any) t.canTransitionToSelf = r.Bool(v, "canTransitionToSelf", p, false);
        if (const Value* conds = r.Array(v, "conditions", p, kMaxConditions)) {
            for (rapidjson::SizeType k = 0; k < conds->Size(); ++k) {
                const std::string cp = JsonPathIndex(p + ".conditions", k);
                const Value& cv = (*conds)[k];
                r.Members(cv, {"mode", "parameter", "threshold"}, cp);
                AnimatorCondition cond;
                std::string mode = r.String(cv, "mode", cp, true);
                static const std::pair<const char*, AnimatorConditionMode> kModes[] = {
                    {"if", AnimatorConditionMode::If},
                    {"ifnot", AnimatorConditionMode::IfNot},
                    {"greater", AnimatorConditionMode::Greater},
                    {"less", AnimatorConditionMode::Less},
                    {"equals", AnimatorConditionMode::Equals},
                    {"notequal", AnimatorConditionMode::NotEqual}};
                auto m = std::find_if(std::begin(kModes), std::end(kModes),
                                      [&](const auto& e) { return mode == e.first; });
                if (m == std::end(kModes))
                    r.Fail(cp + ".mode",
                           "unknown condition \"" + mode + "\" (if, ifnot, greater, less, equals, notequal)");
                cond.mode = m->second;
                cond.parameter = r.String(cv, "parameter", cp, true);
                // Optional for every mode, so a comparison without one tests against 0.
                cond.threshold = r.Number(cv, "threshold", cp, 0);
                t.conditions.push_back(std::move(cond));
            }
        }
        // Runs Validate on a throwaway controller holding just this transition. It gets the real
        // parameters, and blank states in the same number so that the destination index is in
        // range. Being stored as an any-state transition, it is described as one in the message
        // even when it belongs to a state; the path shows where it really is.
        try {
            AnimatorController probe;
            probe.parameters_ = c->parameters_;
            probe.states_.resize(c->states_.size());
            probe.anyState_.push_back(t);
            probe.Validate();
        } catch (const std::invalid_argument& e) {
            r.Fail(p + ".conditions", e.what());
        }
        return t;
    };
    // Second pass over the same array. Each entry was checked to be an object in the first pass,
    // so Array can search it directly.
    for (rapidjson::SizeType i = 0; i < states->Size(); ++i) {
        const std::string p = JsonPathIndex("$.states", i);
        if (const Value* ts = r.Array((*states)[i], "transitions", p, kMaxStates))
            for (rapidjson::SizeType k = 0; k < ts->Size(); ++k)
                c->states_[i].transitions.push_back(
                    readTransition((*ts)[k], JsonPathIndex(p + ".transitions", k), false));
    }
    if (const Value* ts = r.Array(doc, "anyStateTransitions", "$", kMaxStates))
        for (rapidjson::SizeType k = 0; k < ts->Size(); ++k)
            c->anyState_.push_back(readTransition((*ts)[k], JsonPathIndex("$.anyStateTransitions", k), true));
    c->defaultState = r.String(doc, "defaultState", "$", false);
    if (!c->defaultState.empty() && c->FindState(c->defaultState) < 0)
        r.Fail("$.defaultState", "no state named \"" + c->defaultState + "\"");
    return c;
}

// The registered decoder views the payload bytes as text, decodes them and resolves clips through
// the payload's asset resolver.
void AnimatorController::RegisterDecoder() {
    AssetDecoders::Register(
        AssetKind::AnimatorController, [](const AssetPayload& p) -> std::shared_ptr<Object> {
            AssetResolver* assets = p.assets;
            // Throws on every failure instead of returning null, so that Decode can report the
            // particular reason at the state's clip path.
            auto lookup = [assets](const std::string& name) -> std::shared_ptr<AnimationClip> {
                // Without a resolver only controllers that name a clip fail.
                if (!assets) throw std::invalid_argument("cannot look up clip \"" + name + "\" here");
                std::shared_ptr<Object> asset = assets->Resolve(name);
                if (IsNull(asset))
                    throw std::invalid_argument("no clip \"" + name + "\" in " + assets->Describe());
                auto clip = std::dynamic_pointer_cast<AnimationClip>(asset);
                if (!clip) throw std::invalid_argument("asset \"" + name + "\" is not an animation clip");
                return clip;
            };
            auto controller =
                Decode(std::string_view(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size()),
                       p.Source(), lookup);
            // Decode leaves the name empty when the JSON has none.
            if (controller->name().empty()) controller->SetName(p.shortName);
            return controller;
        });
}

}  // namespace kestrel
