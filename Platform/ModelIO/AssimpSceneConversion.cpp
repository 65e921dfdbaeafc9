/*
 * Converts between Assimp's scene and the application's node tree, in both directions. On the way
 * in, the usable triangles of each mesh are counted first, then the nodes are walked and the
 * meshes of a node are joined into one geometry, shared by nodes that list the same meshes. On the
 * way out, each triangle element becomes a mesh of its own, holding only the vertices it uses. The
 * walks keep an explicit stack instead of recursing, so a deep tree does not use up the call
 * stack.
 */
#include "ModelIO/AssimpSceneConversion.h"

#include <assimp/material.h>

#include <limits>
#include <map>
#include <numeric>
#include <vector>

namespace {

SceneMatrix toSceneMatrix(const aiMatrix4x4& m)
{
    SceneMatrix result;
    // Both types are addressed by row and column, so nothing is transposed here, however each one
    // stores its values.
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            result.at(int(row), int(column)) = m[row][column];
    return result;
}

aiMatrix4x4 toAiMatrix(const SceneMatrix& m)
{
    aiMatrix4x4 result;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            result[row][column] = m.at(int(row), int(column));
    return result;
}

// An empty name counts as none. So does a length of MAXLEN or more, which would not fit in the
// string's fixed buffer with its terminating zero.
std::optional<QString> nodeName(const aiString& name)
{
    if (name.length == 0 || name.length >= MAXLEN)
        return std::nullopt;
    return QString::fromUtf8(name.data, int(name.length));
}

// Turns away points, lines and larger polygons, and indices past the last vertex. Counting and
// building both use this test, so the counts agree with the indices written later.
bool isTriangle(const aiFace& face, unsigned vertexCount)
{
    return face.mNumIndices == 3 && face.mIndices && face.mIndices[0] < vertexCount && face.mIndices[1] < vertexCount &&
           face.mIndices[2] < vertexCount;
}

// A mesh of vertices alone (a point cloud): the library gives it no faces at all.
bool isPointMesh(const aiMesh* mesh)
{
    return mesh && mesh->mVertices && mesh->mNumVertices > 0 && mesh->mNumFaces == 0;
}

// Triangles of each mesh, or -1 for a mesh that cannot be used (no vertices).
std::vector<std::int64_t> meshTriangleCounts(const aiScene& scene)
{
    // A mesh without a face array keeps -1, even if it has vertices; one with faces but no valid
    // triangle gets 0.
    std::vector<std::int64_t> counts(scene.mMeshes ? scene.mNumMeshes : 0, -1);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const aiMesh* mesh = scene.mMeshes[i];
        if (!mesh || !mesh->mVertices || mesh->mNumVertices == 0 || !mesh->mFaces)
            continue;
        std::int64_t n = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            n += isTriangle(mesh->mFaces[f], mesh->mNumVertices);
        counts[i] = n;
    }
    return counts;
}

// Calls visit(node, parentEntry) for every node, parents before children, children in order.
template <class Visit>
void forEachNode(const aiNode* root, Visit&& visit)
{
    std::vector<const aiNode*> stack{root};
    while (!stack.empty()) {
        const aiNode* node = stack.back();
        stack.pop_back();
        // A null root or child is passed over, so a scene without a tree visits nothing.
        if (!node)
            continue;
        visit(*node);
        // Pushed from last to first, so that the first child is popped first.
        if (node->mChildren)
            for (unsigned i = node->mNumChildren; i-- > 0;)
                stack.push_back(node->mChildren[i]);
    }
}

// A missing material, an index out of range or a material without a diffuse colour leaves
// SceneMaterial's default colour in place.
std::shared_ptr<SceneMaterial> makeMaterial(const aiScene& scene, unsigned index)
{
    auto material = std::make_shared<SceneMaterial>();
    if (scene.mMaterials && index < scene.mNumMaterials && scene.mMaterials[index]) {
        aiColor4D colour;
        if (aiGetMaterialColor(scene.mMaterials[index], AI_MATKEY_COLOR_DIFFUSE, &colour) == aiReturn_SUCCESS)
            material->diffuse = {colour.r, colour.g, colour.b, colour.a};
    }
    return material;
}

// Makes the geometries and materials of one scene and remembers them, so that nodes with the same
// meshes, and elements with the same material index, share one object. It keeps a reference to the
// scene, which must outlive it.
class AssetBuilder {
public:
    AssetBuilder(const aiScene& scene, std::vector<std::int64_t> triangleCounts)
        : m_scene(scene), m_triangleCounts(std::move(triangleCounts)) {}

    // The geometry of the meshes a node refers to, or null when they hold no triangle and no
    // point.
    std::shared_ptr<SceneGeometry> geometry(const aiNode& node)
    {
        std::vector<unsigned> meshes;
        // Indices out of range and meshes with nothing to show are left out before the lookup. The
        // order stays part of the key, so {0, 1} and {1, 0} are built separately.
        if (node.mMeshes)
            for (unsigned i = 0; i < node.mNumMeshes; ++i)
                if (const unsigned m = node.mMeshes[i];
                    m < m_triangleCounts.size() && (m_triangleCounts[m] > 0 || isPointMesh(m_scene.mMeshes[m])))
                    meshes.push_back(m);
        if (meshes.empty())
            return nullptr;
        if (const auto it = m_geometries.find(meshes); it != m_geometries.end())
            return it->second;
        // The list is moved into the map only after build() has read it. A null result is
        // remembered too, so a list with too many vertices is not tried again.
        auto made = build(meshes);
        m_geometries.emplace(std::move(meshes), made);
        return made;
    }

private:
    // Joins the vertices of all the meshes into one array and adds one element and one material
    // per mesh, at matching positions in their lists.
    std::shared_ptr<SceneGeometry> build(const std::vector<unsigned>& meshes)
    {
        std::uint64_t vertexCount = 0;
        // Normals need one entry for each joined vertex, so a single mesh without them drops them
        // for the whole geometry.
        bool allNormals = true;
        for (unsigned m : meshes) {
            vertexCount += m_scene.mMeshes[m]->mNumVertices;
            allNormals = allNormals && m_scene.mMeshes[m]->mNormals;
        }
        // Indices are 32 bits wide. The sum is made in 64 bits so that it cannot wrap before this
        // test; past the limit the node gets no geometry.
        if (vertexCount > std::numeric_limits<std::uint32_t>::max())
            return nullptr;
        std::vector<float> positions;
        positions.reserve(std::size_t(vertexCount) * 3);
        std::vector<float> normals;
        if (allNormals)
            normals.reserve(std::size_t(vertexCount) * 3);
        std::vector<GeometryElement> elements;
        std::vector<std::shared_ptr<SceneMaterial>> materials;
        for (unsigned m : meshes) {
            const aiMesh& mesh = *m_scene.mMeshes[m];
            // The position of this mesh's first vertex in the joined array: after a mesh of 100
            // vertices, index 5 of the next one becomes 105.
            const auto base = std::uint32_t(positions.size() / 3);
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D& p = mesh.mVertices[v];
                positions.insert(positions.end(), {p.x, p.y, p.z});
                if (allNormals) {
                    const aiVector3D& n = mesh.mNormals[v];
                    normals.insert(normals.end(), {n.x, n.y, n.z});
                }
            }
            std::vector<std::uint32_t> indices;
            if (isPointMesh(&mesh)) {
                // Its points, one element of their own: a model of points alone has no triangle
                // to measure or draw, which the loader reports as a model without geometry.
                indices.resize(mesh.mNumVertices);
                std::iota(indices.begin(), indices.end(), base);
                elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::point,
                                                         GeometryBuffer::adopt(std::move(indices)), mesh.mNumVertices, 4));
                materials.push_back(material(mesh.mMaterialIndex));
                continue;
            }
            // A mesh that gets here is no point mesh, so geometry() let it in for a count above 0;
            // the -1 mark never reaches this cast. The count is also exact, since the loop below
            // applies the same test.
            indices.reserve(std::size_t(m_triangleCounts[m]) * 3);
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (isTriangle(face, mesh.mNumVertices))
                    indices.insert(indices.end(), {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
            }
            elements.push_back(GeometryElement::makeTriangles(std::move(indices)));
            materials.push_back(material(mesh.mMaterialIndex));
        }
        std::vector<GeometrySource> sources;
        sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(positions)));
        if (allNormals)
            sources.push_back(GeometrySource::makeVectors(GeometrySource::Semantic::normal, std::move(normals)));
        return std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), std::move(materials));
    }

    std::shared_ptr<SceneMaterial> material(unsigned index)
    {
        // The first use of an index creates an empty slot, which is then filled; later uses return
        // the same material.
        auto& slot = m_materials[index];
        if (!slot)
            slot = makeMaterial(m_scene, index);
        return slot;
    }

    const aiScene& m_scene;
    // One entry per mesh of the scene, in the scene's order, as meshTriangleCounts() returns them.
    std::vector<std::int64_t> m_triangleCounts;
    // Keyed by the filtered list of mesh indices, not by node.
    std::map<std::vector<unsigned>, std::shared_ptr<SceneGeometry>> m_geometries;
    std::map<unsigned, std::shared_ptr<SceneMaterial>> m_materials;
};

} // namespace

// One mesh with faces, or without vertices, is enough to make this false. A scene with no mesh at
// all is not a point cloud either.
bool AssimpSceneConversion::isPointCloud(const aiScene& scene)
{
    if (!scene.mMeshes || scene.mNumMeshes == 0)
        return false;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i)
        if (!isPointMesh(scene.mMeshes[i]))
            return false;
    return true;
}

// Counts triangles as placed in the tree, not as stored: a mesh of 12 triangles used by three
// nodes adds 36, and one that no node uses adds nothing. The test for more than 0 also keeps the
// -1 marks out of the sum.
std::int64_t AssimpSceneConversion::triangleCount(const aiScene& scene)
{
    const auto counts = meshTriangleCounts(scene);
    std::int64_t total = 0;
    forEachNode(scene.mRootNode, [&](const aiNode& node) {
        if (node.mMeshes)
            for (unsigned i = 0; i < node.mNumMeshes; ++i)
                if (node.mMeshes[i] < counts.size() && counts[node.mMeshes[i]] > 0)
                    total += counts[node.mMeshes[i]];
    });
    return total;
}

Result<ModelAsset, ModelIOError> AssimpSceneConversion::makeAsset(const aiScene& scene, const CancellationToken& cancellation)
{
    if (!scene.mRootNode)
        return fail(ModelIOError{ModelIOError::Kind::unreadable, {}, {}});
    AssetBuilder builder(scene, meshTriangleCounts(scene));
    ModelAsset asset;
    // Each entry carries the converted parent, so a popped node can be attached as soon as it is
    // made. Only the root has none.
    struct Entry {
        const aiNode* node;
        SceneNode* parent;
    };
    std::vector<Entry> stack{{scene.mRootNode, nullptr}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (!entry.node)
            continue;
        // Checked once per node, before its geometry is built, so a node already being built is
        // finished first. The partial tree is then dropped with the asset.
        if (cancellation.isCancelled())
            return fail(ModelIOError{ModelIOError::Kind::cancelled, {}, {}});
        const aiNode& source = *entry.node;
        auto node = SceneNode::make(builder.geometry(source));
        node->setName(nodeName(source.mName));
        node->setTransform(toSceneMatrix(source.mTransformation));
        if (entry.parent)
            entry.parent->addChild(node);
        else
            asset.root = node;
        // Reversed for the same reason as in forEachNode(): children are attached in their source
        // order.
        if (source.mChildren)
            for (unsigned i = source.mNumChildren; i-- > 0;)
                stack.push_back({source.mChildren[i], node.get()});
    }
    asset.triangleCount = triangleCount(scene);
    return asset;
}

namespace {

// Without a material the mesh gets an opaque light grey. The result is a plain pointer that the
// caller must hand to a scene.
aiMaterial* makeAiMaterial(const SceneMaterial* material)
{
    auto* result = new aiMaterial;
    const SceneColor colour = material ? material->diffuse : SceneColor{0.8f, 0.8f, 0.8f, 1};
    const aiColor4D diffuse(colour.red, colour.green, colour.blue, colour.alpha);
    result->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    return result;
}

// One mesh of the element's triangles over the vertices they use, or null without any.
aiMesh* makeAiMesh(const GeometrySource& source, std::int64_t positionCount, const GeometryElement& element,
                   std::vector<std::uint32_t>& remap)
{
    constexpr std::uint32_t unused = std::numeric_limits<std::uint32_t>::max();
    // The table is refilled for each element, as numbering starts again at 0 in every mesh. The
    // vector comes from the caller so that its memory is reused.
    remap.assign(std::size_t(positionCount), unused);
    std::vector<std::uint32_t> used;
    std::vector<std::uint32_t> triangles;
    element.forEachTriangle([&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // A triangle with one bad index is dropped whole, before any of its corners is recorded.
        if (a >= positionCount || b >= positionCount || c >= positionCount)
            return;
        for (std::uint32_t i : {a, b, c}) {
            // Vertices are numbered in the order they are first met: (7, 2, 9) and (9, 2, 4)
            // become (0, 1, 2) and (2, 1, 3), with used holding 7, 2, 9, 4.
            if (remap[i] == unused) {
                remap[i] = std::uint32_t(used.size());
                used.push_back(i);
            }
            triangles.push_back(remap[i]);
        }
    });
    // Decided before anything is allocated, so there is nothing to free on this path.
    if (triangles.empty())
        return nullptr;
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = unsigned(used.size());
    // Vertices, faces and their indices are made with new[], because Assimp's destructors release
    // them with delete[].
    mesh->mVertices = new aiVector3D[used.size()];
    for (std::size_t i = 0; i < used.size(); ++i) {
        const auto p = source.position(used[i]);
        mesh->mVertices[i] = aiVector3D(p[0], p[1], p[2]);
    }
    mesh->mNumFaces = unsigned(triangles.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3]{triangles[3 * f], triangles[3 * f + 1], triangles[3 * f + 2]};
    }
    return mesh;
}

} // namespace

// Converts the nodes first, collecting meshes and materials in vectors, and fills the scene's
// arrays at the end, once their sizes are known. Nodes refer to meshes by position in that
// collection.
std::unique_ptr<aiScene> AssimpSceneConversion::makeScene(const SceneNode& root)
{
    std::vector<aiMesh*> meshes;
    std::vector<aiMaterial*> materials;
    std::vector<std::uint32_t> remap;
    const auto convert = [&](const SceneNode& node) {
        // A node without a name gets an empty one, which nodeName() reads back as no name.
        auto* result = new aiNode(node.name().value_or(QString()).toStdString());
        result->mTransformation = toAiMatrix(node.transform());
        const auto& geometry = node.geometry();
        const GeometrySource* source = geometry ? geometry->vertexSource() : nullptr;
        const auto positionCount = source ? source->readablePositionCount() : std::nullopt;
        // A node without readable positions is still returned, so its name, transform and children
        // stay in the tree.
        if (!positionCount)
            return result;
        std::vector<unsigned> indices;
        const auto& elements = geometry->elements();
        const auto& sceneMaterials = geometry->materials();
        for (std::size_t e = 0; e < elements.size(); ++e) {
            if (elements[e].primitiveType != GeometryElement::PrimitiveType::triangles)
                continue;
            aiMesh* mesh = makeAiMesh(*source, *positionCount, elements[e], remap);
            if (!mesh)
                continue;
            // When there are fewer materials than elements they are used in turn: with 2
            // materials, element 3 takes materials[1]. Skipped elements still count in e, so the
            // others keep their own material.
            const SceneMaterial* material = sceneMaterials.empty() ? nullptr : sceneMaterials[e % sceneMaterials.size()].get();
            // Meshes and materials are added in pairs, so a material shared by several elements is
            // written once for each mesh.
            mesh->mMaterialIndex = unsigned(materials.size());
            materials.push_back(makeAiMaterial(material));
            indices.push_back(unsigned(meshes.size()));
            meshes.push_back(mesh);
        }
        // A node without meshes keeps the null array and zero count that aiNode starts with.
        if (!indices.empty()) {
            result->mNumMeshes = unsigned(indices.size());
            result->mMeshes = new unsigned[indices.size()];
            std::copy(indices.begin(), indices.end(), result->mMeshes);
        }
        return result;
    };

    auto scene = std::make_unique<aiScene>();
    struct Entry {
        const SceneNode* node;
        aiNode* converted;
    };
    // The root is converted before the loop, so a node on the stack is already converted and only
    // its children remain to be done.
    scene->mRootNode = convert(root);
    std::vector<Entry> stack{{&root, scene->mRootNode}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        const auto& children = entry.node->children();
        if (children.empty())
            continue;
        entry.converted->mNumChildren = unsigned(children.size());
        entry.converted->mChildren = new aiNode*[children.size()];
        for (std::size_t i = 0; i < children.size(); ++i) {
            aiNode* child = convert(*children[i]);
            // Assimp nodes also point upwards; the root's parent stays null.
            child->mParent = entry.converted;
            entry.converted->mChildren[i] = child;
            stack.push_back({children[i].get(), child});
        }
    }
    // A scene without any mesh still gets one default material, so the material array is never
    // empty.
    if (materials.empty())
        materials.push_back(makeAiMaterial(nullptr));
    scene->mNumMeshes = unsigned(meshes.size());
    // From here the scene owns the collected objects: aiScene's destructor deletes the meshes and
    // materials along with these arrays.
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    scene->mNumMaterials = unsigned(materials.size());
    scene->mMaterials = new aiMaterial*[materials.size()];
    std::copy(materials.begin(), materials.end(), scene->mMaterials);
    return scene;
}
