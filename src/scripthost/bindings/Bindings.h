#pragma once
// The classes the scripts can use, one export function per module (one file each in this folder).
// ExportAll adds every module's bindings to a Lua state; RegisterScriptBindings makes the script host
// do that for its environment. Register base classes before derived ones (engine first).
// Thread: main.

#include <lua5.4/lua.hpp>

namespace ardenvale::bindings {

void ExportEngine(lua_State* L);       // objects, transforms, vectors, quaternions, colours, time...
void ExportLaunch(lua_State* L);       // AssetDataPath, ServerConfig, L
void ExportPlatform(lua_State* L);     // SDKManager, SDKBase, FPS, NimbraVoiceManager
void ExportUpdate(lua_State* L);       // HotFixManager, HotFixWindow
void ExportUi(lua_State* L);           // BriskButton, BriskTools, UIButtonScale...
void ExportUiEffects(lua_State* L);    // Glow, Mirror..., OrderInLayer, UISpriteAnimation, SpinWithMouse...
void ExportUiListeners(lua_State* L);  // UIEventListener, PointerEventData, LinkImageText, TextAnimation
void ExportScriptHost(lua_State* L);   // TotalManager, GameUtils, FrameManager, FrameTick, SceneBehaviour
void ExportNet(lua_State* L);          // ClientSocket, SocketEncryption, PostWebRequest
void ExportScriptUtil(lua_State* L);   // LuaUIUtils, Tween, PulseScale
void ExportBundles(lua_State* L);      // ABDLManager, DownLoader, ABDownLoader, ABTemporary, AssetsList
void ExportQuality(lua_State* L);      // GraphicsSetup, GraphicsDetails, the sub-levels, Benchmark
void ExportOptimizer(lua_State* L);    // GraphicsOptimizer
void ExportRender(lua_State* L);       // Shader, AssetBundle, ShaderCache, GraphicsManager
void ExportPost(lua_State* L);         // PostEffect, ZqPostEffectProxy, UIRenderTexture, UIPostProcess
void ExportEffects(lua_State* L);      // WeaponTrailBase and its trails, the effect modifiers
void ExportProps(lua_State* L);        // TableDestruction, TableTrigger, TablePhysical, Ragdoll
void ExportEnvironment(lua_State* L);  // UIWater, WorldEffect
void ExportRole(lua_State* L);         // RoleVision

/// Post-processing control: PostEffectsManager, SceneDistort.
void ExportPostControl(lua_State* L);

/// Every module above, in dependency order.
void ExportAll(lua_State* L);
/// Sets TotalManager::ExportBindings to ExportAll.
void RegisterScriptBindings();
/// Everything the client needs to start the host: the bindings, the update's hand-over
/// (HotFixManager::StartScriptHost) and the host's services (the game connection, voice chat, the
/// bundle dependency table).
void InstallScriptHost();

/// ExportEngine's parts, one file each, in the order it adds them.
void ExportEngineValues(lua_State* L);    // Vector2, Vector3, Vector4, Quaternion, Color, Rect
void ExportEngineObjects(lua_State* L);   // Object, AudioClip, GameObject, Component, Behaviour, Transform
void ExportEngineServices(lua_State* L);  // Time, PlayerPrefs, Debug, Application, Screen
void ExportEnginePhysics(lua_State* L);   // Ray, Bounds, Plane, RaycastHit, Physics, Rigidbody, colliders,
                                          // Camera, GeometryUtility
void ExportEngineNav(lua_State* L);       // NavMesh, NavMeshHit, NavMeshPath, NavMeshAgent
void ExportEngineAnim(lua_State* L);      // WrapMode, Keyframe, AnimationCurve, clips, Animation, Animator
void ExportEngineScene(lua_State* L);     // MonoBehaviour, SceneManager, Resources, Mathf, Input, Ease...
void ExportEngineRender(lua_State* L);    // textures, Material, renderers, ParticleSystem, audio sources
void ExportEngineUi(lua_State* L);    // RectTransform, Canvas, Graphic, Image, Text, Toggle, EventSystem...
void ExportEngineMisc(lua_State* L);  // Profiler, Ping, Microphone
void ExportScriptSupport(lua_State* L);  // lists, StringBuilder, DateTime, DirectoryInfo, FileInfo, XML

}  // namespace ardenvale::bindings
