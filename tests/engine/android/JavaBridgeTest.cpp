/*
 * Exercises the bridge between engine code and Java against a desktop host whose Java methods are
 * C++ lambdas, so no JVM is needed. The fixture fills the host with one class and installs it in
 * the static AndroidBridge; calls made through AndroidJavaClass and AndroidJavaObject then look
 * methods up by name and descriptor, and the host records them for the tests to read. Failures
 * surface as JavaException with JVM-style text. Messages travel the other way: they are queued by
 * AndroidBridge and reach a component's handler when a frame runs. Descriptor parsing and value
 * casts are tested without the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/android/AndroidBridge.h"
#include "engine/android/AndroidJavaClass.h"
#include "engine/android/DesktopJavaHost.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr const char* kUtil = "com.example.Util";

// Records each "JavaEvent" text in arrival order. The handler is registered in Awake and captures
// this, so the component has to stay alive while messages can still be delivered.
class Receiver : public Behaviour {
public:
    void Awake() override {
        RegisterMessage("JavaEvent", [this](const std::string& s) {
            got.push_back(s);
            // Runs after the push, so a callback that looks at got already sees the current
            // message.
            if (onEvent) onEvent(s);
        });
    }
    std::vector<std::string> got;
    // Optional hook, run inside delivery; a test sets it to send another message while the queue
    // is being worked through.
    std::function<void(const std::string&)> onEvent;
};

class JavaBridgeTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host_ = std::make_shared<DesktopJavaHost>();
        host_->AddStaticMethod(kUtil, "Join", "(Ljava/lang/String;IJ)Ljava/lang/String;",
                               [](const JavaObjectRef&, const std::vector<JavaValue>& a) {
                                   return JavaValue(a[0].AsString() + ":" + std::to_string(a[1].AsInt()) +
                                                    ":" + std::to_string(a[2].AsLong()));
                               });
        host_->AddStaticMethod(kUtil, "Half", "(F)D",
                               [](const JavaObjectRef&, const std::vector<JavaValue>& a) {
                                   // Dividing by the double 2.0 makes the result a double, in line
                                   // with the D return type: 3.0f gives 1.5.
                                   return JavaValue(a[0].AsFloat() / 2.0);
                               });
        host_->AddStaticMethod(kUtil, "Fail", "()V",
                               [](const JavaObjectRef&, const std::vector<JavaValue>&) -> JavaValue {
                                   // An ordinary C++ exception from a host method reaches the
                                   // caller as a JavaException reading
                                   // "java.lang.RuntimeException: disk full".
                                   throw std::runtime_error("disk full");
                               });
        // A default JavaValue is Java null, a legal result for a method whose declared return type
        // is a reference.
        host_->AddStaticMethod(
            kUtil, "Nothing", "()Ljava/lang/String;",
            [](const JavaObjectRef&, const std::vector<JavaValue>&) { return JavaValue(); });
        JavaObjectRef obj = host_->NewObject(kUtil);
        host_->SetStaticField(kUtil, "Instance", JavaType::Object, obj);
        host_->SetStaticField(kUtil, "Count", JavaType::Int, 3);
        // Returns the negation rather than the argument, so a correct answer shows that the
        // argument arrived and that the result came back.
        host_->AddMethod(kUtil, "Is", "(Z)Z", [](const JavaObjectRef&, const std::vector<JavaValue>& a) {
            return JavaValue(!a[0].AsBool());
        });
        AndroidBridge::SetHost(host_);
    }
    void TearDown() override {
        // The bridge's host is static state, so it is cleared here before the next test installs
        // its own.
        AndroidBridge::Reset();
        EngineTest::TearDown();
    }
    // Shared with the bridge; the fixture's own reference lets tests read the recorded calls and
    // keeps the host alive after SetHost(nullptr).
    std::shared_ptr<DesktopJavaHost> host_;
};

TEST_F(JavaBridgeTest, CallsReachTheHostWithTheirArgumentsAndResults) {
    AndroidJavaClass util(kUtil);
    // The C++ types choose the descriptor: const char*, int and int64_t give
    // (Ljava/lang/String;IJ), and the template argument supplies the return type.
    EXPECT_EQ(util.CallStatic<std::string>("Join", "a", 7, int64_t{5400000}), "a:7:5400000");
    EXPECT_EQ(util.CallStatic<double>("Half", 3.0f), 1.5);
    EXPECT_EQ(util.CallStatic<std::string>("Nothing"), "");  // Java null
    EXPECT_EQ(util.GetStatic<int32_t>("Count"), 3);
    AndroidJavaObject instance = util.GetStatic<AndroidJavaObject>("Instance");
    ASSERT_FALSE(instance.isNull());
    EXPECT_EQ(instance.className(), kUtil);
    EXPECT_FALSE(instance.Call<bool>("Is", true));

    auto calls = host_->calls();
    // Join, Half, Nothing and Is make four. The two GetStatic reads and the fixture's NewObject
    // are not recorded as calls, which is why Is sits at index 3.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "Join");
    EXPECT_EQ(calls[0].descriptor, "(Ljava/lang/String;IJ)Ljava/lang/String;");
    EXPECT_THAT(calls[0].args, ElementsAre(JavaValue("a"), JavaValue(7), JavaValue(int64_t{5400000})));
    // A static call has no receiver, so its record holds a null object; the instance call below
    // records the object it was made on.
    EXPECT_TRUE(calls[0].object.isNull());
    EXPECT_EQ(calls[3].object, instance.ref());
    EXPECT_THAT(calls[3].args, ElementsAre(JavaValue(true)));
}

TEST_F(JavaBridgeTest, FailuresReadLikeTheJvms) {
    AndroidJavaClass util(kUtil);
    AndroidJavaObject instance = util.GetStatic<AndroidJavaObject>("Instance");
    struct Case {
        std::string name;
        std::function<void()> call;
        std::string message;
    };
    // The requested return type takes part in the lookup, so asking Half for a float looks for
    // (F)F and fails although (F)D exists. Without a template argument the return type is void, as
    // in Missing(I)V. Static and instance methods are looked up separately, and a field must match
    // in both name and type.
    for (const Case& c : std::vector<Case>{
             {"unknown class", [] { AndroidJavaClass("com.example.Nope"); },
              "java.lang.ClassNotFoundException: com.example.Nope"},
             {"unknown method", [&] { util.CallStatic("Missing", 1); },
              "java.lang.NoSuchMethodError: no static method \"Lcom/example/Util;.Missing(I)V\""},
             {"wrong argument types", [&] { util.CallStatic<std::string>("Join", "a", 7, 5); },
              "java.lang.NoSuchMethodError: no static method "
              "\"Lcom/example/Util;.Join(Ljava/lang/String;II)Ljava/lang/String;\""},
             {"wrong result type", [&] { util.CallStatic<float>("Half", 3.0f); },
              "java.lang.NoSuchMethodError: no static method \"Lcom/example/Util;.Half(F)F\""},
             {"static as instance", [&] { instance.Call<std::string>("Nothing"); },
              "java.lang.NoSuchMethodError: no non-static method "
              "\"Lcom/example/Util;.Nothing()Ljava/lang/String;\""},
             {"unknown field", [&] { util.GetStatic<int32_t>("Missing"); },
              "java.lang.NoSuchFieldError: no \"I\" field \"Missing\" in class \"Lcom/example/Util;\" or its "
              "superclasses"},
             {"field of another type", [&] { util.GetStatic<std::string>("Count"); },
              "java.lang.NoSuchFieldError: no \"Ljava/lang/String;\" field \"Count\" in class "
              "\"Lcom/example/Util;\" "
              "or its superclasses"},
             {"null object", [] { AndroidJavaObject().Call<bool>("HasRight", "x"); },
              "java.lang.NullPointerException: Attempt to invoke virtual method 'boolean "
              "HasRight(java.lang.String)' "
              "on a null object reference"},
             {"method throws", [&] { util.CallStatic("Fail"); }, "java.lang.RuntimeException: disk full"},
         }) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached only if the call returns normally. An exception of another type is not
            // caught here and fails the test, skipping the remaining cases.
            ADD_FAILURE() << "no exception";
        } catch (const JavaException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // With no host installed, even constructing a class throws JavaException. This comes last
    // because the cases above need the host.
    AndroidBridge::SetHost(nullptr);
    EXPECT_THROW(AndroidJavaClass{kUtil}, JavaException);
    // Objects made earlier keep their host.
    EXPECT_TRUE(instance.Call<bool>("Is", false));
}

TEST(JavaSignatureTest, DescriptorsParseAndPrint) {
    for (std::string d : {"()V", "(Ljava/lang/String;II)V", "(IJLjava/lang/String;Ljava/lang/String;J)V",
                          "()Z", "(ZFD)Ljava/lang/Object;"}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(JavaSignature::Parse(d).Descriptor(), d);
    }
    // Class names other than String are not told apart in the parameter list: Activity becomes
    // plain JavaType::Object.
    EXPECT_EQ(JavaSignature::Parse("(Landroid/app/Activity;)V").parameters, std::vector{JavaType::Object});
    // Besides missing parts, this refuses a void parameter, an array type, a class name without
    // its closing semicolon, and text after the return type.
    for (std::string d : {"", "V", "(I", "(V)V", "([I)V", "(Ljava/lang/String)V", "()VV", "(I)"}) {
        SCOPED_TRACE(d);
        EXPECT_THROW(JavaSignature::Parse(d), std::invalid_argument);
    }
    // Null passes for a reference parameter, never for a primitive.
    auto sig = JavaSignature::Parse("(Ljava/lang/String;I)V");
    EXPECT_TRUE(sig.Accepts(JavaType::Void, {JavaValue(), 1}));
    EXPECT_FALSE(sig.Accepts(JavaType::Void, {"a", JavaValue()}));
    // A value read as another type names both types, as the JVM does.
    struct Cast {
        std::function<void()> read;
        const char* what;
    };
    for (const Cast& c : {Cast{[] { JavaValue(5).AsString(); }, "int cannot be cast to java.lang.String"},
                          Cast{[] { JavaValue().AsInt(); }, "null cannot be cast to int"},
                          Cast{[] { JavaValue(int64_t{1}).AsDouble(); }, "long cannot be cast to double"}}) {
        try {
            c.read();
            ADD_FAILURE() << "no exception for " << c.what;
        } catch (const JavaException& e) {
            // The class and the detail are available separately here, while what() joins them with
            // a colon and a space.
            EXPECT_EQ(e.javaClass(), "java.lang.ClassCastException");
            EXPECT_EQ(e.detail(), c.what);
        }
    }
}

TEST_F(JavaBridgeTest, SendMessageArrivesAtTheStartOfTheNextFrame) {
    auto go = GameObject::Create("SDKManager");
    auto r = go->AddComponent<Receiver>();
    AndroidBridge::SendMessage("SDKManager", "JavaEvent", "SetDic,Sign,abc");
    // Joining at once fixes the order: this message is queued after the first one and before the
    // checks below, with no race on the count of two.
    std::thread([] { AndroidBridge::SendMessage("SDKManager", "JavaEvent", "from a Java thread"); }).join();
    EXPECT_TRUE(r->got.empty());  // not before the next frame
    EXPECT_EQ(AndroidBridge::pendingMessages(), 2u);

    // A message sent while messages are delivered waits for the following frame.
    r->onEvent = [](const std::string& s) {
        // Answers one specific text only; replying to every message would make "echo" trigger
        // another echo each frame.
        if (s == "from a Java thread") AndroidBridge::SendMessage("SDKManager", "JavaEvent", "echo");
    };
    Frames(1);
    EXPECT_THAT(r->got, ElementsAre("SetDic,Sign,abc", "from a Java thread"));
    Frames(1);
    EXPECT_THAT(r->got, ElementsAre("SetDic,Sign,abc", "from a Java thread", "echo"));
    // An undeliverable message is logged as an error, so an empty log confirms that all three
    // found their target.
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

TEST_F(JavaBridgeTest, AMessageForAMissingObjectIsLoggedAndDropped) {
    AndroidBridge::SendMessage("SDKManager", "JavaEvent", "SetDic,Sign,SECRET");
    Frames(1);
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("\"SDKManager\""));
    EXPECT_THAT(errors[0], HasSubstr("JavaEvent"));
    // The log names the object and the method but leaves out the message text, which may be
    // sensitive. Keep the payload out of any new wording of this error.
    EXPECT_THAT(errors[0], testing::Not(HasSubstr("SECRET")));
    // The object now exists under the right name, yet another frame delivers nothing: the failed
    // message was discarded, not kept for a retry.
    auto r = GameObject::Create("SDKManager")->AddComponent<Receiver>();
    Frames(1);
    EXPECT_TRUE(r->got.empty());
    EXPECT_EQ(AndroidBridge::pendingMessages(), 0u);
}

}  // namespace
