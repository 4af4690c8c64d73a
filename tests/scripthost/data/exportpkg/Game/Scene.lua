local T = require 'Game/Check'
local C, Near = T.Check, T.Near

local root = GameObject('export root')
C('GameObject', root.name == 'export root' and root.activeSelf, 'new object')
C('Object', Object.IsNull(nil) and not Object.IsNull(root) and root:GetInstanceID() ~= 0, 'IsNull')
local child = GameObject('child')
child.transform:SetParent(root.transform)
child.transform.localPosition = Vector3(1, 0, 0)
C('Transform', root.transform.childCount == 1 and Near(child.transform.position.x, 1), 'parenting')

-- Components by registered name, returned as their own class.
local body = root:AddComponent('Rigidbody')
C('Rigidbody', body.mass == 1 and root:GetComponent('Rigidbody') == body, 'AddComponent')
local box = root:AddComponent('BoxCollider')
C('BoxCollider', box.size.x == 1, 'size')
C('Component', box.gameObject == root and #box:GetComponents('Collider') == 1, 'GetComponents')
local deep = GameObject('deep')
deep.transform:SetParent(child.transform)
local sphere = deep:AddComponent('SphereCollider')
C('GameObject', root:GetComponentInChildren('SphereCollider') == sphere and #root:GetComponentsInChildren('Collider') == 2
  and deep:GetComponentInParent('Rigidbody') == body, 'in children and parents')
deep:SetActive(false)
C('GameObject', root:GetComponentInChildren('SphereCollider') == nil
  and root:GetComponentInChildren('SphereCollider', true) == sphere, 'inactive children')
local anim = root:AddComponent('Animation')
C('Behaviour', anim.enabled == true, 'enabled')
C('MonoBehaviour', MonoBehaviour == Behaviour, 'the same class')
local clip = anim:GetState('none')
C('Animation', clip == nil and anim:GetClipCount() == 0 and anim.isPlaying == false, 'no clips')
C('AnimationClip', type(AnimationClip) == 'table' and AnimationClip.length == nil, 'class')
local animator = root:AddComponent('Animator')
C('Animator', Animator.StringToHash('Run') == Animator.StringToHash('Run') and animator.speed == 1, 'hash')
C('AnimationState', type(AnimationState) == 'table' and LuaUtils.GetAnimatorState(anim, 'run') == nil, 'none')
local agent = root:AddComponent('NavMeshAgent')
C('NavMeshAgent', agent.speed > 0 and agent.hasPath == false, 'agent')
C('NavMesh', NavMesh.active == nil and NavMesh.SamplePosition(Vector3.zero, 1).hit == false, 'no mesh')
C('NavMeshHit', NavMesh.Raycast(Vector3.zero, Vector3.one).hit == false, 'no mesh')
C('NavMeshPath', NavMesh.CalculatePath(Vector3.zero, Vector3.one).status == NavMeshPathStatus.Invalid, 'no mesh')
C('Physics', Physics.Raycast(Vector3(0, 10, 0), Vector3.down, 100, 1 << 20) == nil, 'nothing on layer 20')
C('RaycastHit', RaycastHit().distance == 0 and RaycastHit().collider == nil, 'empty hit')

local scene = SceneManager.GetActiveScene()
C('SceneManager', scene ~= nil and type(scene.name) == 'string', 'active scene')
local found = false
for _, go in ipairs(scene:GetRootGameObjects()) do if go == root then found = true end end
C('SceneManager', found, 'root listed')

C('Resources', Resources.LoadText('export/greeting.txt') == 'hello from resources', 'text')
C('TextAsset', type(TextAsset) == 'table', 'class')

local source = root:AddComponent('AudioSource')
source.volume = 0.5
C('AudioSource', Near(source.volume, 0.5) and source.isPlaying == false, 'volume')
C('AudioClip', source.clip == nil, 'no clip')
C('AudioListener', Near(AudioListener.volume, 1), 'master volume')

local cam = root:AddComponent('Camera')
cam.fieldOfView = 50
C('Camera', cam.fieldOfView == 50 and cam.clearFlags == CameraClearFlags.Skybox, 'settings')

C('SceneObjectExtension', not SceneObjectExtension.IsNull(root), 'alive')
Object.DestroyImmediate(child)
C('SceneObjectExtension', SceneObjectExtension.IsNull(child), 'destroyed')
