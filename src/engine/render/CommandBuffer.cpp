#include "engine/render/CommandBuffer.h"

#include <map>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

namespace kestrel {

const char* CommandTypeName(CommandType t) {
    switch (t) {
        case CommandType::DrawRenderer:
            return "DrawRenderer";
        case CommandType::DrawMesh:
            return "DrawMesh";
        case CommandType::GetTemporaryRT:
            return "GetTemporaryRT";
        case CommandType::ReleaseTemporaryRT:
            return "ReleaseTemporaryRT";
        case CommandType::SetRenderTarget:
            return "SetRenderTarget";
        case CommandType::ClearRenderTarget:
            return "ClearRenderTarget";
        case CommandType::Blit:
            return "Blit";
        case CommandType::CopyTexture:
            return "CopyTexture";
        case CommandType::SetGlobalTexture:
            return "SetGlobalTexture";
        case CommandType::SetGlobalFloat:
            return "SetGlobalFloat";
        case CommandType::SetGlobalVector:
            return "SetGlobalVector";
        case CommandType::SetGlobalMatrix:
            return "SetGlobalMatrix";
        case CommandType::SetViewProjectionMatrices:
            return "SetViewProjectionMatrices";
        case CommandType::EnableKeyword:
            return "EnableKeyword";
        case CommandType::DisableKeyword:
            return "DisableKeyword";
    }
    return "?";
}

void CommandBuffer::DrawRenderer(const std::shared_ptr<Renderer>& renderer,
                                 const std::shared_ptr<Material>& material, int subMeshIndex,
                                 int shaderPass) {
    RenderCommand c{CommandType::DrawRenderer};
    c.renderer = renderer;
    c.material = material;
    c.subMesh = subMeshIndex;
    c.pass = shaderPass;
    commands_.push_back(std::move(c));
}

void CommandBuffer::DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                             const std::shared_ptr<Material>& material, int subMeshIndex, int shaderPass,
                             const MaterialPropertyBlock* properties) {
    RenderCommand c{CommandType::DrawMesh};
    c.mesh = mesh;
    c.matrix = matrix;
    c.material = material;
    c.subMesh = subMeshIndex;
    c.pass = shaderPass;
    if (properties) c.properties = *properties;
    commands_.push_back(std::move(c));
}

void CommandBuffer::GetTemporaryRT(int nameId, int width, int height, int depthBuffer, FilterMode filter,
                                   RenderTextureFormat format) {
    RenderCommand c{CommandType::GetTemporaryRT};
    c.id = nameId;
    c.width = width;
    c.height = height;
    c.depthBits = depthBuffer;
    c.filter = filter;
    c.format = format;
    commands_.push_back(std::move(c));
}

void CommandBuffer::ReleaseTemporaryRT(int nameId) {
    RenderCommand c{CommandType::ReleaseTemporaryRT};
    c.id = nameId;
    commands_.push_back(std::move(c));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target) {
    RenderCommand c{CommandType::SetRenderTarget};
    c.destination = target;
    commands_.push_back(std::move(c));
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) {
    RenderCommand c{CommandType::ClearRenderTarget};
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.color = backgroundColor;
    commands_.push_back(std::move(c));
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                         const std::shared_ptr<Material>& material, int pass) {
    RenderCommand c{CommandType::Blit};
    c.source = source;
    c.destination = destination;
    c.material = material;
    c.pass = pass;
    commands_.push_back(std::move(c));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source,
                                const RenderTargetIdentifier& destination) {
    RenderCommand c{CommandType::CopyTexture};
    c.source = source;
    c.destination = destination;
    commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalTexture(int nameId, const RenderTargetIdentifier& texture) {
    RenderCommand c{CommandType::SetGlobalTexture};
    c.id = nameId;
    c.source = texture;
    commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalFloat(int nameId, float value) {
    RenderCommand c{CommandType::SetGlobalFloat};
    c.id = nameId;
    c.value = value;
    commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalVector(int nameId, Vector4 value) {
    RenderCommand c{CommandType::SetGlobalVector};
    c.id = nameId;
    c.vector = value;
    commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalMatrix(int nameId, const Matrix4x4& value) {
    RenderCommand c{CommandType::SetGlobalMatrix};
    c.id = nameId;
    c.matrix = value;
    commands_.push_back(std::move(c));
}

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
    RenderCommand c{CommandType::SetViewProjectionMatrices};
    c.matrix = view;
    c.projection = projection;
    commands_.push_back(std::move(c));
}

void CommandBuffer::EnableShaderKeyword(const std::string& keyword) {
    RenderCommand c{CommandType::EnableKeyword};
    c.keyword = keyword;
    commands_.push_back(std::move(c));
}

void CommandBuffer::DisableShaderKeyword(const std::string& keyword) {
    RenderCommand c{CommandType::DisableKeyword};
    c.keyword = keyword;
    commands_.push_back(std::move(c));
}

void CommandBuffer::Execute(Camera* camera) const {
    if (!Graphics::hasDevice()) return;
    GpuDevice& dev = Graphics::device();
    std::map<int, std::shared_ptr<RenderTexture>> temps;

    std::shared_ptr<RenderTexture> cameraTarget =
        camera ? (camera->rendering_ ? camera->renderTarget_ : camera->targetTexture) : RenderTexture::active;
    detail::ViewState view;
    if (camera) {
        view.view = camera->worldToCameraMatrix();
        view.projection = camera->projectionMatrix();
        view.cameraPosition = camera->transform()->position();
    } else {
        view = detail::ImmediateView();
    }
    view.invertCulling = GL::invertCulling;
    int camW = cameraTarget ? cameraTarget->width() : (camera ? camera->pixelWidth() : dev.screenWidth());
    int camH = cameraTarget ? cameraTarget->height() : (camera ? camera->pixelHeight() : dev.screenHeight());
    std::shared_ptr<RenderTexture> current = cameraTarget;

    auto bind = [&](const std::shared_ptr<RenderTexture>& t) {
        current = t;
        RenderTexture::active = t;
        if (t) {
            dev.SetTarget(t->Target(dev));
            dev.SetViewport({0, 0, t->width(), t->height()});
            view.targetWidth = t->width();
            view.targetHeight = t->height();
        } else {
            dev.SetTarget(0);
            int w = camera ? camera->pixelWidth() : dev.screenWidth();
            int h = camera ? camera->pixelHeight() : dev.screenHeight();
            Rect pr = camera ? camera->pixelRect() : Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
            dev.SetViewport({static_cast<int>(pr.x), static_cast<int>(pr.y), w, h});
            view.targetWidth = w;
            view.targetHeight = h;
        }
    };
    // Resolves a target: `screen` tells a null result means the screen (not a missing texture).
    auto resolve = [&](const RenderTargetIdentifier& id, bool& screen) -> std::shared_ptr<Texture> {
        screen = false;
        switch (id.kind) {
            case RenderTargetIdentifier::Kind::CameraTarget:
                screen = !cameraTarget;
                return cameraTarget;
            case RenderTargetIdentifier::Kind::CurrentActive:
                screen = !current;
                return current;
            case RenderTargetIdentifier::Kind::Texture:
                return id.texture;
            case RenderTargetIdentifier::Kind::Temporary: {
                auto it = temps.find(id.id);
                if (it != temps.end()) return it->second;
                return Shader::GetGlobalTexture(id.id);
            }
            case RenderTargetIdentifier::Kind::None:
                break;
        }
        return nullptr;
    };
    bind(cameraTarget);

    for (const RenderCommand& c : commands_) {
        switch (c.type) {
            case CommandType::DrawRenderer:
            case CommandType::DrawMesh: {
                detail::DrawItem item;
                std::shared_ptr<Mesh> mesh;
                if (c.type == CommandType::DrawRenderer) {
                    if (IsNull(c.renderer)) break;
                    mesh = c.renderer->drawnMesh();
                    item.objectToWorld = c.renderer->drawMatrix();
                    if (!c.renderer->propertyBlock().isEmpty())
                        item.block = &c.renderer->propertyBlock().values();
                    item.lightmapIndex = c.renderer->lightmapIndex;
                    item.lightmapScaleOffset = c.renderer->lightmapScaleOffset;
                } else {
                    mesh = c.mesh;
                    item.objectToWorld = c.matrix;
                    if (!c.properties.isEmpty()) item.block = &c.properties.values();
                }
                if (IsNull(mesh) || IsNull(c.material) || !c.material->shader()) break;
                item.mesh = mesh.get();
                item.subMesh = c.subMesh;
                item.material = c.material.get();
                int first = c.pass < 0 ? 0 : c.pass;
                int last = c.pass < 0 ? c.material->passCount() - 1 : c.pass;
                for (int p = first; p <= last; ++p) {
                    item.pass = p;
                    detail::Submit(dev, view, item);
                }
                break;
            }
            case CommandType::GetTemporaryRT: {
                int w = c.width < 0 ? std::max(1, camW / -c.width) : c.width;
                int h = c.height < 0 ? std::max(1, camH / -c.height) : c.height;
                if (temps.count(c.id)) RenderTexture::ReleaseTemporary(temps[c.id]);
                auto t = RenderTexture::GetTemporary(w, h, c.depthBits, c.format, c.filter);
                temps[c.id] = t;
                Shader::SetGlobalTexture(c.id, t);
                break;
            }
            case CommandType::ReleaseTemporaryRT: {
                auto it = temps.find(c.id);
                if (it != temps.end()) {
                    if (current == it->second) bind(cameraTarget);
                    RenderTexture::ReleaseTemporary(it->second);
                    temps.erase(it);
                }
                break;
            }
            case CommandType::SetRenderTarget: {
                bool screen = false;
                auto t = std::dynamic_pointer_cast<RenderTexture>(resolve(c.destination, screen));
                if (!t && !screen) {
                    Debug::LogError("CommandBuffer \"" + name +
                                    "\": SetRenderTarget to a missing render texture");
                    break;
                }
                bind(t);
                break;
            }
            case CommandType::ClearRenderTarget:
                dev.Clear(c.clearColor, c.clearDepth, c.color, 1.0f);
                break;
            case CommandType::Blit: {
                bool srcScreen = false, dstScreen = false;
                auto src = resolve(c.source, srcScreen);
                auto dst = std::dynamic_pointer_cast<RenderTexture>(resolve(c.destination, dstScreen));
                if (!dst && !dstScreen) {
                    Debug::LogError("CommandBuffer \"" + name + "\": Blit into a missing render texture");
                    break;
                }
                std::shared_ptr<RenderTexture> screenCopy;
                if (!src && srcScreen) {
                    // The screen cannot be sampled: read it through a pooled copy.
                    screenCopy = RenderTexture::GetTemporary(dev.screenWidth(), dev.screenHeight());
                    dev.CopyTarget(0, screenCopy->Target(dev));
                    src = screenCopy;
                }
                if (!src) {
                    Debug::LogError("CommandBuffer \"" + name + "\": Blit from a missing texture");
                    break;
                }
                Graphics::Blit(src, dst, c.material.get(), c.material ? c.pass : -1);
                if (screenCopy) RenderTexture::ReleaseTemporary(screenCopy);
                bind(dst);
                break;
            }
            case CommandType::CopyTexture: {
                bool srcScreen = false, dstScreen = false;
                auto src = std::dynamic_pointer_cast<RenderTexture>(resolve(c.source, srcScreen));
                auto dst = std::dynamic_pointer_cast<RenderTexture>(resolve(c.destination, dstScreen));
                if ((!src && !srcScreen) || (!dst && !dstScreen)) {
                    Debug::LogError("CommandBuffer \"" + name + "\": CopyTexture needs two render targets");
                    break;
                }
                dev.CopyTarget(src ? src->Target(dev) : 0, dst ? dst->Target(dev) : 0);
                bind(current);
                break;
            }
            case CommandType::SetGlobalTexture: {
                bool screen = false;
                auto t = resolve(c.source, screen);
                Shader::SetGlobalTexture(c.id, t);
                break;
            }
            case CommandType::SetGlobalFloat:
                Shader::SetGlobalFloat(c.id, c.value);
                break;
            case CommandType::SetGlobalVector:
                Shader::SetGlobalVector(c.id, c.vector);
                break;
            case CommandType::SetGlobalMatrix:
                Shader::SetGlobalMatrix(c.id, c.matrix);
                break;
            case CommandType::SetViewProjectionMatrices:
                view.view = c.matrix;
                view.projection = c.projection;
                view.cameraPosition = c.matrix.inverse().MultiplyPoint3x4(Vector3());
                break;
            case CommandType::EnableKeyword:
                Shader::EnableKeyword(c.keyword);
                break;
            case CommandType::DisableKeyword:
                Shader::DisableKeyword(c.keyword);
                break;
        }
    }
    for (auto& [id, t] : temps)
        RenderTexture::ReleaseTemporary(t);
    if (current != cameraTarget) bind(cameraTarget);
}

}  // namespace kestrel
