// The script API library as the VM reads it: every class of the class tables at its
// position, with its package, base, kind, native size and API version; the lazy
// initialisation of its scripts (a class's chain first, a script's classes in order, once);
// the error classes' prototype names; and the "not implemented" error of the classes and
// members whose natives are not built yet.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/AVM1MovieObject.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/FrameLabelObject.h"
#include "api/display/GraphicsObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SimpleButtonObject.h"
#include "api/display/SpriteObject.h"
#include "api/display/StageObject.h"
#include "api/display3D/Texture3DObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/SoftKeyboardEventObject.h"
#include "api/events/ThrottleEventObject.h"
#include "api/filesystem/FileObject.h"
#include "api/filesystem/FileStreamObject.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/ColorTransformObject.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/MatrixObject.h"
#include "api/geom/PointObject.h"
#include "api/geom/ProjectionObject.h"
#include "api/geom/RectangleObject.h"
#include "api/geom/TransformObject.h"
#include "api/geom/Vector3DObject.h"
#include "api/media/CameraObject.h"
#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaPromiseObject.h"
#include "api/media/MicrophoneObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/media/StageVideoObject.h"
#include "api/media/StageWebViewImplObject.h"
#include "api/media/VideoObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetGroupObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/SharedObjectObject.h"
#include "api/net/URLRequestObject.h"
#include "api/net/file/FileFilterObject.h"
#include "api/net/file/FileReferenceObject.h"
#include "api/net/sockets/ServerSocketObject.h"
#include "api/net/sockets/SocketObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/system/ApplicationObject.h"
#include "api/system/ClipboardObject.h"
#include "api/system/FilePromiseWrapperObject.h"
#include "api/system/MessageChannelObject.h"
#include "api/system/SecurityDomainObject.h"
#include "api/system/WorkerDomainObject.h"
#include "api/system/WorkerObject.h"
#include "api/text/FontObject.h"
#include "api/text/StageTextImplObject.h"
#include "api/text/StageTextObject.h"
#include "api/text/TextFieldObject.h"
#include "api/text/TextFormatObject.h"
#include "api/text/TextSnapshotObject.h"
#include "api/text/engine/TextLineObject.h"
#include "api/ui/GameInputControlObject.h"
#include "api/ui/GameInputDeviceObject.h"
#include "api/xml/XMLParserObject.h"
#include "api/xml/XMLTagObject.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainMgr.h"

namespace Quenvar {
namespace {

namespace Api = abcblock::Api;

// Checks a loaded API library from two sides: a table of expected class facts is compared with the
// traits in the library's pool, and class lookups are watched for which scripts they run. The
// shared fixture loads the library during set-up, then turns a position into instance traits and a
// package and name into the script environment that defines it. A script counts as run once its
// environment holds a global object, so the tests look at that pointer before and after a lookup.
// Order matters within a test, because scripts that have run stay run for the rest of it. The last
// test skips the fixture's loading and parses the library itself in a child domain.
enum class Kind { Sealed, Final, Dynamic, FinalDynamic, Interface };

// A class as its table declares it: its position (the number native code knows it by,
// where one is quoted), the header's constant, its qualified name, its base ("Object"
// and "Error" are builtin, others "package::Name", none for an interface), its kind,
// its API version (0: internal, unversioned) and its native instance size (0: none of
// its own, so its base's).
struct ClassRow {
    // Index into the pool's class traits, and the way the table test finds the class. Rows with a
    // literal number pin the header's constant to it; rows that give the constant in both columns
    // leave the proof to the name, package and base found at that index.
    uint32_t position;
    // The constant native code passes to apiClass(). It is held beside the position so that a
    // header whose numbering has shifted fails on the row concerned.
    uint32_t headerIndex;
    const char* package;
    const char* name;
    // Compared as text with what qualifiedName() gives for the base traits, so the spelling must
    // match that form exactly: no "::" in front of a builtin, and an empty string for an
    // interface, whose base is null.
    const char* base;
    Kind kind;
    // Written on a scale that starts at 660: the test subtracts 660 to get the ApiVersion, so 660
    // stands for version 0, 669 for 9 and 719 for 59. Zero is set apart and makes the test expect
    // a package-internal namespace instead of a versioned public one.
    int api;
    // Compared for equality, not as a minimum. With 0 the expected size is read from the base
    // traits at run time, so a class that gains a native object of its own needs its sizeof here,
    // or its row fails.
    size_t nativeSize;
};

// A selection with gaps between the positions, not a full list. Rows are looked up one by one
// through their position, so their order has no effect and a new row can go anywhere. For example,
// MorphShape at 481 gives size 0 and is expected to be as large as its base DisplayObject, while
// Shape at 482 must measure sizeof(ShapeObject).
const ClassRow kClasses[] = {
    {0, Api::vantor_errors_StackOverflowError::classIndex, "vantor.errors", "StackOverflowError", "Error",
     Kind::Dynamic, 660, 0},
    {1, Api::vantor_errors_ScriptTimeoutError::classIndex, "vantor.errors", "ScriptTimeoutError", "Error",
     Kind::Dynamic, 660, 0},
    {2, Api::vantor_errors_InvalidSWFError::classIndex, "vantor.errors", "InvalidSWFError", "Error",
     Kind::Dynamic, 660, 0},
    {10, Api::vantor_desktop_Clipboard::classIndex, "vantor.desktop", "Clipboard", "Object", Kind::Sealed,
     661, sizeof(ClipboardObject)},
    {12, Api::vantor_filesystem_FileMode::classIndex, "vantor.filesystem", "FileMode", "Object", Kind::Sealed,
     661, 0},
    {14, Api::vantor_net_FileFilter::classIndex, "vantor.net", "FileFilter", "Object", Kind::Final, 660,
     sizeof(FileFilterObject)},
    {22, Api::vantor_events_Event::classIndex, "vantor.events", "Event", "Object", Kind::Sealed, 660,
     sizeof(EventObject)},
    {24, Api::vantor_system_WorkerDomain::classIndex, "vantor.system", "WorkerDomain", "Object", Kind::Final,
     680, sizeof(WorkerDomainObject)},
    {29, Api::vantor_system_ApplicationDomain::classIndex, "vantor.system", "ApplicationDomain", "Object",
     Kind::Final, 660, sizeof(ApplicationDomainObject)},
    {31, Api::vantor_filters_BitmapFilter::classIndex, "vantor.filters", "BitmapFilter", "Object",
     Kind::Sealed, 660, sizeof(BitmapFilterObject)},
    {33, Api::vantor_geom_ColorTransform::classIndex, "vantor.geom", "ColorTransform", "Object", Kind::Sealed,
     660, sizeof(ColorTransformObject)},
    {43, Api::vantor_display_Graphics::classIndex, "vantor.display", "Graphics", "Object", Kind::Final, 660,
     sizeof(GraphicsObject)},
    {45, Api::vantor_text_Font::classIndex, "vantor.text", "Font", "Object", Kind::Sealed, 660,
     sizeof(FontObject)},
    {68, Api::vantor_text_TextLineMetrics::classIndex, "vantor.text", "TextLineMetrics", "Object",
     Kind::Sealed, 660, 0},
    {69, Api::vantor_system_SecurityDomain::classIndex, "vantor.system", "SecurityDomain", "Object",
     Kind::Sealed, 660, sizeof(SecurityDomainObject)},
    {71, Api::vantor_geom_Matrix::classIndex, "vantor.geom", "Matrix", "Object", Kind::Sealed, 660,
     sizeof(MatrixObject)},
    {75, Api::vantor_ui_Mouse::classIndex, "vantor.ui", "Mouse", "Object", Kind::Final, 660, 0},
    {80, Api::vantor_geom_Point::classIndex, "vantor.geom", "Point", "Object", Kind::Sealed, 660,
     sizeof(PointObject)},
    {88, Api::vantor_geom_Rectangle::classIndex, "vantor.geom", "Rectangle", "Object", Kind::Sealed, 660,
     sizeof(RectangleObject)},
    {95, Api::vantor_system_SecurityPrivilege::classIndex, "vantor.system", "SecurityPrivilege", "Object",
     Kind::Sealed, 660, 0},
    {99, Api::vantor_media_SoundTransform::classIndex, "vantor.media", "SoundTransform", "Object",
     Kind::Final, 660, sizeof(SoundTransformObject)},
    {122, Api::vantor_text_TextFormat::classIndex, "vantor.text", "TextFormat", "Object", Kind::Sealed, 660,
     sizeof(TextFormatObject)},
    {128, Api::vantor_geom_PerspectiveProjection::classIndex, "vantor.geom", "PerspectiveProjection",
     "Object", Kind::Sealed, 662, sizeof(ProjectionObject)},
    {133, Api::vantor_text_TextRun::classIndex, "vantor.text", "TextRun", "Object", Kind::Sealed, 660, 0},
    {134, Api::vantor_text_TextSnapshot::classIndex, "vantor.text", "TextSnapshot", "Object", Kind::Sealed,
     660, sizeof(TextSnapshotObject)},
    {137, Api::vantor_geom_Transform::classIndex, "vantor.geom", "Transform", "Object", Kind::Sealed, 660,
     sizeof(TransformObject)},
    {139, Api::vantor_net_URLRequest::classIndex, "vantor.net", "URLRequest", "Object", Kind::Final, 660,
     sizeof(URLRequestObject)},
    {140, Api::vantor_net_URLRequestDefaults::classIndex, "vantor.net", "URLRequestDefaults", "Object",
     Kind::Sealed, 660, 0},
    {141, Api::vantor_net_URLRequestHeader::classIndex, "vantor.net", "URLRequestHeader", "Object",
     Kind::Final, 660, 0},
    {179, Api::vantor_geom_Matrix3D::classIndex, "vantor.geom", "Matrix3D", "Object", Kind::Sealed, 662,
     sizeof(Matrix3DObject)},
    {181, Api::vantor_geom_Vector3D::classIndex, "vantor.geom", "Vector3D", "Object", Kind::Sealed, 662,
     sizeof(Vector3DObject)},
    {184, Api::vantor_ui_ContextMenuClipboardItems::classIndex, "vantor.ui", "ContextMenuClipboardItems",
     "Object", Kind::Final, 662, 0},
    {195, Api::vantor_net_NetGroupInfo::classIndex, "vantor.net", "NetGroupInfo", "Object", Kind::Final, 667,
     0},
    {292, Api::vantor_ui_GameInputDevice::classIndex, "vantor.ui", "GameInputDevice", "Object", Kind::Final,
     688, sizeof(GameInputDeviceObject)},
    {293, Api::vantor_display_BitmapEncodingColorSpace::classIndex, "vantor.display",
     "BitmapEncodingColorSpace", "Object", Kind::Final, 680, 0},
    {294, Api::vantor_display_JPEGEncoderOptions::classIndex, "vantor.display", "JPEGEncoderOptions",
     "Object", Kind::Final, 680, 0},
    {295, Api::vantor_display_JPEGXREncoderOptions::classIndex, "vantor.display", "JPEGXREncoderOptions",
     "Object", Kind::Final, 680, 0},
    {296, Api::vantor_display_PNGEncoderOptions::classIndex, "vantor.display", "PNGEncoderOptions", "Object",
     Kind::Final, 680, 0},
    {300, Api::vantor_errors_PermissionError::classIndex, "vantor.errors", "PermissionError", "Error",
     Kind::Sealed, 719, 0},
    {303, Api::vantor_display_BitmapData::classIndex, "vantor.display", "BitmapData", "Object", Kind::Sealed,
     660, sizeof(BitmapDataObject)},
    {305, Api::vantor_events_FileListEvent::classIndex, "vantor.events", "FileListEvent",
     "vantor.events::Event", Kind::Sealed, 661, 0},
    {308, Api::vantor_events_AccelerometerEvent::classIndex, "vantor.events", "AccelerometerEvent",
     "vantor.events::Event", Kind::Sealed, 667, 0},
    {309, Api::vantor_events_DeviceRotationEvent::classIndex, "vantor.events", "DeviceRotationEvent",
     "vantor.events::Event", Kind::Sealed, 723, 0},
    {310, Api::vantor_events_GeolocationEvent::classIndex, "vantor.events", "GeolocationEvent",
     "vantor.events::Event", Kind::Sealed, 668, 0},
    {316, Api::vantor_events_FocusEvent::classIndex, "vantor.events", "FocusEvent", "vantor.events::Event",
     Kind::Sealed, 660, 0},
    {320, Api::vantor_events_SoftKeyboardEvent::classIndex, "vantor.events", "SoftKeyboardEvent",
     "vantor.events::Event", Kind::Sealed, 670, sizeof(SoftKeyboardEventObject)},
    {321, Api::vantor_events_KeyboardEvent::classIndex, "vantor.events", "KeyboardEvent",
     "vantor.events::Event", Kind::Sealed, 660, sizeof(KeyboardEventObject)},
    {322, Api::vantor_events_ContextMenuEvent::classIndex, "vantor.events", "ContextMenuEvent",
     "vantor.events::Event", Kind::Sealed, 660, 0},
    {344, Api::vantor_events_ShaderEvent::classIndex, "vantor.events", "ShaderEvent", "vantor.events::Event",
     Kind::Sealed, 662, 0},
    {351, Api::vantor_events_ServerSocketConnectEvent::classIndex, "vantor.events",
     "ServerSocketConnectEvent", "vantor.events::Event", Kind::Sealed, 668, 0},
    {355, Api::vantor_events_MediaEvent::classIndex, "vantor.events", "MediaEvent", "vantor.events::Event",
     Kind::Sealed, 669, 0},
    {357, Api::vantor_events_ThrottleEvent::classIndex, "vantor.events", "ThrottleEvent",
     "vantor.events::Event", Kind::Sealed, 676, sizeof(ThrottleEventObject)},
    {358, Api::vantor_events_GameInputEvent::classIndex, "vantor.events", "GameInputEvent",
     "vantor.events::Event", Kind::Final, 688, 0},
    {399, Api::vantor_filesystem_FileStream::classIndex, "vantor.filesystem", "FileStream",
     "vantor.events::EventDispatcher", Kind::Sealed, 661, sizeof(FileStreamObject)},
    {400, Api::vantor_net_FileReference::classIndex, "vantor.net", "FileReference",
     "vantor.events::EventDispatcher", Kind::Sealed, 660, sizeof(FileReferenceObject)},
    {402, Api::vantor_display_DisplayObject::classIndex, "vantor.display", "DisplayObject",
     "vantor.events::EventDispatcher", Kind::Sealed, 660, sizeof(DisplayObject)},
    {406, Api::vantor_system_Worker::classIndex, "vantor.system", "Worker", "vantor.events::EventDispatcher",
     Kind::Final, 682, sizeof(WorkerObject)},
    {410, Api::vantor_media_Camera::classIndex, "vantor.media", "Camera", "vantor.events::EventDispatcher",
     Kind::Final, 660, sizeof(CameraObject)},
    {415, Api::vantor_media_Microphone::classIndex, "vantor.media", "Microphone",
     "vantor.events::EventDispatcher", Kind::Final, 660, sizeof(MicrophoneObject)},
    {418, Api::vantor_display_FrameLabel::classIndex, "vantor.display", "FrameLabel",
     "vantor.events::EventDispatcher", Kind::Final, 660, sizeof(FrameLabelObject)},
    {419, Api::vantor_net_NetConnection::classIndex, "vantor.net", "NetConnection",
     "vantor.events::EventDispatcher", Kind::Sealed, 660, sizeof(NetConnectionObject)},
    {420, Api::vantor_net_NetGroup::classIndex, "vantor.net", "NetGroup", "vantor.events::EventDispatcher",
     Kind::Sealed, 667, sizeof(NetGroupObject)},
    {421, Api::vantor_net_NetStream::classIndex, "vantor.net", "NetStream", "vantor.events::EventDispatcher",
     Kind::Sealed, 660, sizeof(NetStreamObject)},
    {427, Api::vantor_net_SharedObject::classIndex, "vantor.net", "SharedObject",
     "vantor.events::EventDispatcher", Kind::Sealed, 660, sizeof(SharedObjectObject)},
    {428, Api::vantor_net_Socket::classIndex, "vantor.net", "Socket", "vantor.events::EventDispatcher",
     Kind::Sealed, 660, sizeof(SocketObject)},
    {432, Api::vantor_media_StageVideo::classIndex, "vantor.media", "StageVideo",
     "vantor.events::EventDispatcher", Kind::Sealed, 667, sizeof(StageVideoObject)},
    {434, Api::vantor_system_IME::classIndex, "vantor.system", "IME", "vantor.events::EventDispatcher",
     Kind::Final, 660, 0},
    {440, Api::vantor_net_XMLSocket::classIndex, "vantor.net", "XMLSocket", "vantor.events::EventDispatcher",
     Kind::Sealed, 660, 0},
    {441, Api::vantor_desktop_NativeApplication::classIndex, "vantor.desktop", "NativeApplication",
     "vantor.events::EventDispatcher", Kind::Final, 660, sizeof(ApplicationObject)},
    {454, Api::vantor_net_ServerSocket::classIndex, "vantor.net", "ServerSocket",
     "vantor.events::EventDispatcher", Kind::Sealed, 668, sizeof(ServerSocketObject)},
    {458, Api::vantor_media_InputMediaStream::classIndex, "vantor.media", "InputMediaStream",
     "vantor.events::EventDispatcher", Kind::Sealed, 0, sizeof(InputMediaStreamObject)},
    {459, Api::vantor_media_MediaPromise::classIndex, "vantor.media", "MediaPromise",
     "vantor.events::EventDispatcher", Kind::Sealed, 669, sizeof(MediaPromiseObject)},
    {460, Api::vantor_media_CameraRoll::classIndex, "vantor.media", "CameraRoll",
     "vantor.events::EventDispatcher", Kind::Sealed, 668, 0},
    {464, Api::vantor_ui_GameInputControl::classIndex, "vantor.ui", "GameInputControl",
     "vantor.events::EventDispatcher", Kind::Dynamic, 688, sizeof(GameInputControlObject)},
    {468, Api::vantor_events_FullScreenEvent::classIndex, "vantor.events", "FullScreenEvent",
     "vantor.events::ActivityEvent", Kind::Sealed, 660, 0},
    {477, Api::vantor_filesystem_File::classIndex, "vantor.filesystem", "File", "vantor.net::FileReference",
     Kind::Sealed, 661, sizeof(FileObject)},
    {478, Api::vantor_display_InteractiveObject::classIndex, "vantor.display", "InteractiveObject",
     "vantor.display::DisplayObject", Kind::Sealed, 660, sizeof(InteractiveObject)},
    {479, Api::vantor_display_AVM1Movie::classIndex, "vantor.display", "AVM1Movie",
     "vantor.display::DisplayObject", Kind::Sealed, 660, sizeof(AVM1MovieObject)},
    {480, Api::vantor_display_Bitmap::classIndex, "vantor.display", "Bitmap", "vantor.display::DisplayObject",
     Kind::Sealed, 660, sizeof(BitmapObject)},
    {481, Api::vantor_display_MorphShape::classIndex, "vantor.display", "MorphShape",
     "vantor.display::DisplayObject", Kind::Final, 660, 0},
    {482, Api::vantor_display_Shape::classIndex, "vantor.display", "Shape", "vantor.display::DisplayObject",
     Kind::Sealed, 660, sizeof(ShapeObject)},
    {483, Api::vantor_text_StaticText::classIndex, "vantor.text", "StaticText",
     "vantor.display::DisplayObject", Kind::Final, 660, 0},
    {484, Api::vantor_media_Video::classIndex, "vantor.media", "Video", "vantor.display::DisplayObject",
     Kind::Sealed, 660, sizeof(VideoObject)},
    {495, Api::vantor_events_IOErrorEvent::classIndex, "vantor.events", "IOErrorEvent",
     "vantor.events::ErrorEvent", Kind::Sealed, 660, 0},
    {496, Api::vantor_events_UncaughtErrorEvent::classIndex, "vantor.events", "UncaughtErrorEvent",
     "vantor.events::ErrorEvent", Kind::Sealed, 667, 0},
    {504, Api::vantor_display_SimpleButton::classIndex, "vantor.display", "SimpleButton",
     "vantor.display::InteractiveObject", Kind::Sealed, 660, sizeof(SimpleButtonObject)},
    {505, Api::vantor_text_TextField::classIndex, "vantor.text", "TextField",
     "vantor.display::InteractiveObject", Kind::Sealed, 660, sizeof(TextFieldObject)},
    {509, Api::vantor_display_Sprite::classIndex, "vantor.display", "Sprite",
     "vantor.display::DisplayObjectContainer", Kind::Sealed, 660, sizeof(SpriteObject)},
    {510, Api::vantor_display_Loader::classIndex, "vantor.display", "Loader",
     "vantor.display::DisplayObjectContainer", Kind::Sealed, 660, sizeof(LoaderObject)},
    {512, Api::vantor_display_Stage::classIndex, "vantor.display", "Stage",
     "vantor.display::DisplayObjectContainer", Kind::Sealed, 660, sizeof(StageObject)},
    {515, Api::vantor_display_MovieClip::classIndex, "vantor.display", "MovieClip", "vantor.display::Sprite",
     Kind::Dynamic, 660, sizeof(MovieClipObject)},
    {516, Api::vantor_media_StageWebViewImpl::classIndex, "vantor.media", "StageWebViewImpl",
     "vantor.display::Sprite", Kind::Sealed, 0, sizeof(StageWebViewImplObject)},
    {518, Api::vantor_text_StageTextImpl::classIndex, "vantor.text", "StageTextImpl",
     "vantor.display::Sprite", Kind::Sealed, 0, sizeof(StageTextImplObject)},
    {519, Api::vantor_text_StageText::classIndex, "vantor.text", "StageText",
     "vantor.events::EventDispatcher", Kind::Final, 675, sizeof(StageTextObject)},
    {Api::vantor_display_IBitmapDrawable::classIndex, Api::vantor_display_IBitmapDrawable::classIndex,
     "vantor.display", "IBitmapDrawable", "", Kind::Interface, 660, 0},
    {Api::vantor_display_IDrawCommand::classIndex, Api::vantor_display_IDrawCommand::classIndex,
     "vantor.display", "IDrawCommand", "", Kind::Interface, 662, 0},
    {Api::vantor_display_IGraphicsData::classIndex, Api::vantor_display_IGraphicsData::classIndex,
     "vantor.display", "IGraphicsData", "", Kind::Interface, 662, 0},
    {Api::vantor_display_IGraphicsFill::classIndex, Api::vantor_display_IGraphicsFill::classIndex,
     "vantor.display", "IGraphicsFill", "", Kind::Interface, 662, 0},
    {Api::vantor_display_IGraphicsPath::classIndex, Api::vantor_display_IGraphicsPath::classIndex,
     "vantor.display", "IGraphicsPath", "", Kind::Interface, 662, 0},
    {Api::vantor_display_IGraphicsStroke::classIndex, Api::vantor_display_IGraphicsStroke::classIndex,
     "vantor.display", "IGraphicsStroke", "", Kind::Interface, 662, 0},
    {3, Api::vantor_events_IEventDispatcher::classIndex, "vantor.events", "IEventDispatcher", "",
     Kind::Interface, 660, 0},
    {Api::vantor_events_OutputProgressEvent::classIndex, Api::vantor_events_OutputProgressEvent::classIndex,
     "vantor.events", "OutputProgressEvent", "vantor.events::Event", Kind::Sealed, 661, 0},
    {Api::vantor_text_ime_IIMEClient::classIndex, Api::vantor_text_ime_IIMEClient::classIndex,
     "vantor.text.ime", "IIMEClient", "", Kind::Interface, 667, 0},
    {Api::vantor_system_FSCommand::classIndex, Api::vantor_system_FSCommand::classIndex, "vantor.system",
     "FSCommand", "Object", Kind::Final, 0, 0},
    {Api::vantor_system_ImageDecodingPolicy::classIndex, Api::vantor_system_ImageDecodingPolicy::classIndex,
     "vantor.system", "ImageDecodingPolicy", "Object", Kind::Final, 671, 0},
    {Api::vantor_system_JPEGLoaderContext::classIndex, Api::vantor_system_JPEGLoaderContext::classIndex,
     "vantor.system", "JPEGLoaderContext", "vantor.system::LoaderContext", Kind::Sealed, 662, 0},
    {Api::vantor_utils_SetIntervalTimer::classIndex, Api::vantor_utils_SetIntervalTimer::classIndex,
     "vantor.utils", "SetIntervalTimer", "vantor.utils::Timer", Kind::Final, 0, 0},
    {Api::vantor_sampler_ClassFactory::classIndex, Api::vantor_sampler_ClassFactory::classIndex,
     "vantor.sampler", "ClassFactory", "Object", Kind::Final, 0, 0},
    {Api::vantor_desktop_IFilePromise::classIndex, Api::vantor_desktop_IFilePromise::classIndex,
     "vantor.desktop", "IFilePromise", "", Kind::Interface, 668, 0},
    {Api::vantor_desktop_FilePromiseWrapper::classIndex, Api::vantor_desktop_FilePromiseWrapper::classIndex,
     "vantor.desktop", "FilePromiseWrapper", "Object", Kind::Sealed, 0, sizeof(FilePromiseWrapperObject)},
    {Api::vantor_desktop_ClipboardFormats::classIndex, Api::vantor_desktop_ClipboardFormats::classIndex,
     "vantor.desktop", "ClipboardFormats", "Object", Kind::Sealed, 661, 0},
    {Api::vantor_desktop_ClipboardTransferMode::classIndex,
     Api::vantor_desktop_ClipboardTransferMode::classIndex, "vantor.desktop", "ClipboardTransferMode",
     "Object", Kind::Sealed, 661, 0},
    {Api::vantor_security_IURIDereferencer::classIndex, Api::vantor_security_IURIDereferencer::classIndex,
     "vantor.security", "IURIDereferencer", "", Kind::Interface, 660, 0},
    {Api::vantor_security_CertificateStatus::classIndex, Api::vantor_security_CertificateStatus::classIndex,
     "vantor.security", "CertificateStatus", "Object", Kind::Final, 668, 0},
    {Api::vantor_accessibility_ISearchableText::classIndex,
     Api::vantor_accessibility_ISearchableText::classIndex, "vantor.accessibility", "ISearchableText", "",
     Kind::Interface, 667, 0},
    {Api::vantor_accessibility_ISimpleTextSelection::classIndex,
     Api::vantor_accessibility_ISimpleTextSelection::classIndex, "vantor.accessibility",
     "ISimpleTextSelection", "", Kind::Interface, 667, 0},
    {Api::vantor_xml_XMLParser::classIndex, Api::vantor_xml_XMLParser::classIndex, "vantor.xml", "XMLParser",
     "Object", Kind::Final, 0, sizeof(XMLParserObject)},
    {Api::vantor_xml_XMLTag::classIndex, Api::vantor_xml_XMLTag::classIndex, "vantor.xml", "XMLTag", "Object",
     Kind::Final, 0, sizeof(XMLTagObject)},
    {4, Api::vantor_events_EventDispatcher::classIndex, "vantor.events", "EventDispatcher", "Object",
     Kind::Sealed, 660, sizeof(EventDispatcherObject)},
    {Api::vantor_system_MessageChannel::classIndex, Api::vantor_system_MessageChannel::classIndex,
     "vantor.system", "MessageChannel", "vantor.events::EventDispatcher", Kind::Final, 682,
     sizeof(MessageChannelObject)},
    {Api::vantor_text_engine_TextLine::classIndex, Api::vantor_text_engine_TextLine::classIndex,
     "vantor.text.engine", "TextLine", "vantor.display::DisplayObjectContainer", Kind::Final, 662,
     sizeof(TextLineObject)},
    {Api::vantor_html_HTMLLoader::classIndex, Api::vantor_html_HTMLLoader::classIndex, "vantor.html",
     "HTMLLoader", "vantor.display::Sprite", Kind::Sealed, 660, 0},
    {Api::vantor_display_DisplayObjectContainer::classIndex,
     Api::vantor_display_DisplayObjectContainer::classIndex, "vantor.display", "DisplayObjectContainer",
     "vantor.display::InteractiveObject", Kind::Sealed, 660, sizeof(ContainerObject)},
    {Api::vantor_filters_BlurFilter::classIndex, Api::vantor_filters_BlurFilter::classIndex, "vantor.filters",
     "BlurFilter", "vantor.filters::BitmapFilter", Kind::Final, 660, 0},
    {Api::vantor_display3D_textures_Texture::classIndex, Api::vantor_display3D_textures_Texture::classIndex,
     "vantor.display3D.textures", "Texture", "vantor.display3D.textures::TextureBase", Kind::Final, 660,
     sizeof(Texture3DObject)},
    {Api::vantor_sampler_NewObjectSample::classIndex, Api::vantor_sampler_NewObjectSample::classIndex,
     "vantor.sampler", "NewObjectSample", "vantor.sampler::Sample", Kind::Final, 660, 0},
};

// Fixture with the library loaded into the world's toplevel and no test class used yet. Its
// helpers read from that toplevel at each call and cache nothing.
class ApiLibraryTest : public WorkerWorldTest {
protected:
    // The base fixture's set-up goes first, since the two calls after it work on its host, its
    // core and the world as a whole. Loading comes last, so a test body starts with the library in
    // place but may still count on the scripts it names not having run.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        useCoreMessageTemplates(host, core);
        loadApiLibrary(*this);
    }

    // Goes from the toplevel's class manifest to the script environment behind it, then to that
    // script's method and the pool the method was parsed into. The library must be loaded before
    // this is called.
    PoolObject* pool() { return toplevel->libraryClassManifest()->scriptEnv()->method()->pool(); }
    // The pool lists the traits of the class objects, and instanceTraits() steps from there to the
    // traits of their instances, which carry the name, base, flags and size the tests compare. The
    // position must be below the pool's class count; nothing here checks it.
    Traits* instanceType(uint32_t position) { return pool()->classTraits.get(position)->instanceTraits(); }

    // Gives the form the table uses for bases: Event becomes "vantor.events::Event", a type with
    // an empty package such as Error stays "Error", and null, the base of an interface, becomes an
    // empty string that matches the interface rows.
    static std::string qualifiedName(Traits* type) {
        if (!type) return "";
        const std::string package = textOf(type->ns()->getURI());
        return package.empty() ? textOf(type->name()) : package + "::" + textOf(type->name());
    }

    // The environment of the script that defines `package::name`.
    ScriptEnv* scriptOf(const char* package, const char* name) {
        // The name is built in the public namespace, so the lookup is for public definitions. The
        // table expects its classes without an API version in a package-internal namespace, which
        // is a different name from the one made here.
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1(package), Namespace::kPublic));
        const Multiname multiname(ns, core->internStringLatin1(name));
        // The search starts from the domain environment of the builtin main script, and the tests
        // find the library's definitions through it.
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        // Finding the environment does not run its script. The tests depend on that: they ask for
        // a script's state first, see it has not run, and trigger it later with definition() or
        // apiClass().
        return core->domainMgr.findScriptEnvInDomainEnvByMultiname(domainEnv, multiname);
    }
    // The global object comes with the script's run, so a null pointer means not run yet. It is
    // also null after a run that threw, so false can mean a failed attempt. The name must be one
    // the library defines, as the environment found is used at once.
    bool hasRun(const char* package, const char* name) { return scriptOf(package, name)->global != nullptr; }
};

// Loading the library is what these tests are about: the stress configuration covers it
// (the other worlds load it at normal speed and only then turn greedy).
class ApiLibraryStartUpTest : public ApiLibraryTest {
protected:
    // Has to be an override and not a statement in a test body, because the library is loaded in
    // SetUp(), before a body gets control.
    bool stressesStartUp() const override { return true; }
};

// Takes the rows one at a time and reads the traits straight from the pool without a class lookup,
// so what it compares is the parsed library and not the outcome of a script's run.
TEST_F(ApiLibraryStartUpTest, EveryTabledClassSitsAtItsPositionWithItsBaseKindSizeAndVersion) {
    // An assertion that ends the test, since the rows below index the pool by position. With a
    // different number of classes those indices could reach past the end or land on other classes,
    // and the row failures would say little.
    ASSERT_EQ(pool()->classTraits.length(), Api::classCount);
    for (const ClassRow& row : kClasses) {
        // Adds the class's qualified name to any failure in the body, as the expectations would
        // otherwise report the same line with no hint of the row.
        SCOPED_TRACE(std::string(row.package) + "::" + row.name);
        EXPECT_EQ(row.headerIndex, row.position);
        Traits* type = instanceType(row.position);
        EXPECT_EQ(textOf(type->name()), row.name);
        EXPECT_EQ(textOf(type->ns()->getURI()), row.package);
        // Compares the immediate base alone. Longer chains follow from the rows put together:
        // MovieClip names Sprite, Sprite names DisplayObjectContainer, and that names
        // InteractiveObject.
        EXPECT_EQ(qualifiedName(type->base()), row.base);
        // The kind is spread over three independent flags, and all three are checked for every
        // row, so a flag too many fails as well as one missing. A Sealed row expects false three
        // times; a Dynamic one such as MovieClip expects false, false, true.
        EXPECT_EQ(type->isInterface(), row.kind == Kind::Interface);
        EXPECT_EQ(type->isFinal(), row.kind == Kind::Final || row.kind == Kind::FinalDynamic);
        EXPECT_EQ(type->isDynamic(), row.kind == Kind::Dynamic || row.kind == Kind::FinalDynamic);
        // Interfaces are left out because they have no base: with a native size of 0 the expected
        // value would be read through a null pointer.
        if (row.kind != Kind::Interface) {
            // A zero in the row means the base's size, whatever that is. FocusEvent must be as
            // large as Event, and Mouse as large as the builtin Object.
            EXPECT_EQ(type->instanceSize(), row.nativeSize ? row.nativeSize : type->base()->instanceSize());
        }
        // Unversioned classes are recognised by the kind of their namespace alone. No version rank
        // is compared for them, as the row has none to give.
        if (row.api == 0) {
            EXPECT_EQ(type->ns()->getKind(), Namespace::kPackageInternal);
        } else {
            EXPECT_EQ(type->ns()->getKind(), Namespace::kPublic);
            // Compares ranks and not raw version numbers: the row's version goes through the
            // core's own rankOf(), the scale on which the namespace reports itself. MediaPromise
            // has 669, so the expected rank is that of ApiVersion(9).
            EXPECT_EQ(type->ns()->getApiVersionRank(), core->rankOf(ApiVersion(row.api - 660)));
        }
    }
}

// Native code and script code have separate ways to a class. The position route is taken first
// here, so the lookup by name has to find the class that route made and not create a second one.
TEST_F(ApiLibraryStartUpTest, NativesReachAClassThroughItsPositionAndGetTheOneScriptCodeNames) {
    ClassClosure* byPosition = apiClass(toplevel, Api::vantor_geom_Point::classIndex);
    ASSERT_NE(byPosition, nullptr);
    // Compares atoms, which for objects means identity: an equal but separate class object would
    // fail.
    EXPECT_EQ(Atom(byPosition->toAtom()), definition("Point", "vantor.geom"));
    // Asking for the same position again must give the same pointer, so repeated native calls do
    // not produce new classes.
    EXPECT_EQ(apiClass(toplevel, Api::vantor_geom_Point::classIndex), byPosition);
}

// The first use of Sprite runs the scripts of its chain, base first (each creation reads
// its base from the base's script), each once: the chain's classes are those their own
// scripts hold, and a second use runs nothing.
TEST_F(ApiLibraryStartUpTest, SpritesFirstUseInitialisesItsChainOnce) {
    // One class of the inheritance chain, with the package and name that definition() and hasRun()
    // take.
    struct Link {
        const char* package;
        const char* name;
    };
    // Listed base first, the order in which the scripts have to run. Object is absent because it
    // is builtin and not part of this library. The loops below rely on this order, the downward
    // one most of all.
    const Link chain[] = {{"vantor.events", "EventDispatcher"},
                          {"vantor.display", "DisplayObject"},
                          {"vantor.display", "InteractiveObject"},
                          {"vantor.display", "DisplayObjectContainer"},
                          {"vantor.display", "Sprite"}};
    // Without this check the later ones could pass on the strength of earlier work, such as set-up
    // that had already touched a display class. hasRun() itself starts nothing, so asking is
    // harmless.
    for (const Link& link : chain) EXPECT_FALSE(hasRun(link.package, link.name)) << link.name;
    // The single lookup that sets off the whole chain; the atom is kept for comparison with the
    // second use at the end.
    const Atom sprite = definition("Sprite", "vantor.display");
    ClassClosure* made = atomObject(sprite)->asClassClosure();
    for (const Link& link : chain) EXPECT_TRUE(hasRun(link.package, link.name)) << link.name;
    // MovieClip derives from Sprite and Stage shares Sprite's base, so these two show that
    // initialisation goes up the chain and neither down to subclasses nor across to siblings.
    EXPECT_FALSE(hasRun("vantor.display", "MovieClip"));
    EXPECT_FALSE(hasRun("vantor.display", "Stage"));

    // Goes through the vtable the class gives its instances, so the walk starts at the traits of a
    // Sprite instance and not at those of the class object.
    Traits* type = made->ivtable()->traits();
    // Runs the list backwards while the type climbs to its base. With five links, i is 4, 3, 2, 1
    // and 0 in the body, which pairs Sprite with chain[4] and, four steps up, EventDispatcher with
    // chain[0]. Testing before decrementing keeps the unsigned index from wrapping inside the
    // body.
    for (size_t i = std::size(chain); i-- > 0; type = type->base()) {
        SCOPED_TRACE(chain[i].name);
        // Stops the test if the real chain is shorter than the list, as the lines below read
        // through the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(textOf(type->name()), chain[i].name);
        ScriptObject* held = atomObject(definition(chain[i].name, chain[i].package));
        // Compares pointers: the type reached by climbing must be the very one behind the class
        // its own script holds. Matching names alone would not show that.
        EXPECT_EQ(held->asClassClosure()->ivtable()->traits(), type);
    }
    // Notes the global object of each script before the second lookup. A script that runs again
    // gets a new global object, so an unchanged pointer is the sign that nothing ran.
    std::vector<ScriptObject*> globals;
    for (const Link& link : chain) globals.push_back(scriptOf(link.package, link.name)->global);
    // The second use. Its atom must be the one from the first, and the comparison of globals after
    // it covers the bases too.
    EXPECT_EQ(definition("Sprite", "vantor.display"), sprite);
    for (size_t i = 0; i < std::size(chain); ++i)
        EXPECT_EQ(scriptOf(chain[i].package, chain[i].name)->global, globals[i]) << chain[i].name;
}

// The library here is parsed at the first API version, below MediaPromise's 669: the
// class still implements IFilePromise with its own members, so it is made and its
// instances are promises.
TEST_F(ApiLibraryTest, AClassOfALaterVersionImplementsItsInterfaceWhateverTheParseVersion) {
    // The lookup by position creates the class. The assertion guards the dereference below, should
    // the class not be made at this parse version.
    ClassClosure* promiseClass = apiClass(toplevel, Api::vantor_media_MediaPromise::classIndex);
    ASSERT_NE(promiseClass, nullptr);
    // The interface is taken from the pool by its position, which gives its traits without looking
    // the interface up by name.
    Traits* filePromise = instanceType(Api::vantor_desktop_IFilePromise::classIndex);
    // Asks the question of the instance traits, since it is the instances of MediaPromise that
    // have to pass as an IFilePromise.
    EXPECT_TRUE(promiseClass->ivtable()->traits()->subtypeOf(filePromise));
}

// Looking a class up runs its script, which creates the script's other classes too.
TEST_F(ApiLibraryTest, LookingUpAClassCreatesTheOtherClassesOfItsScript) {
    // A pair of classes from one package that share a script: the first is looked up, the second
    // is expected to appear as a result.
    struct Case {
        const char* package;
        const char* looked;
        const char* other;
    };
    // The three pairs live in different packages and run in one toplevel. A new pair must use a
    // script that no earlier pair has run, or its check that nothing has run yet fails.
    for (const Case& c : {Case{"vantor.display", "Stage", "FocusDirection"},
                          Case{"vantor.desktop", "Clipboard", "ClipboardFormats"},
                          Case{"vantor.security", "XMLSignatureValidator", "IURIDereferencer"}}) {
        SCOPED_TRACE(c.looked);
        // Fetched before the lookup and used again after it, as the same environment receives its
        // global object when the script runs.
        ScriptEnv* script = scriptOf(c.package, c.looked);
        // Establishes the premise: both names lead to one script environment. If the classes were
        // split over two scripts, the rest of the case would test something else.
        EXPECT_EQ(scriptOf(c.package, c.other), script);
        EXPECT_FALSE(hasRun(c.package, c.other));
        // Called for its side effect of running the script; the class it returns is not needed.
        definition(c.looked, c.package);
        // Ends the test if the lookup left no global object, which is dereferenced a few lines
        // down.
        ASSERT_NE(script->global, nullptr);
        // The name of the second class, built as scriptOf() builds its names, so that it can be
        // read as a property of the global object.
        const Multiname other(core->internNamespace(core->newNamespaceForURI(
                                  core->internStringLatin1(c.package), Namespace::kPublic)),
                              core->internStringLatin1(c.other));
        ScriptObject* global = script->global;
        // Reads the slot directly off the global object and does not go through definition(),
        // which is a lookup of its own and could do the work this test wants to see already done.
        // A slot left undefined fails here.
        EXPECT_TRUE(isObjectAtom(toplevel->getproperty(global->toAtom(), &other, global->vtable())));
    }
}

// Reads the name as script code would, as a property of the class's prototype object, and not from
// the traits, where the table test has already compared it.
TEST_F(ApiLibraryTest, TheErrorClassesPrototypesCarryTheirNames) {
    for (const char* name : {"StackOverflowError", "ScriptTimeoutError", "InvalidSWFError"}) {
        const Atom errorClass = definition(name, "vantor.errors");
        EXPECT_EQ(textOf(get(prototypeOf(errorClass)->toAtom(), "name")), name);
    }
    // Ties the first and the last name of the list to one script environment, so using one of
    // these two error classes runs the script of the other as well.
    EXPECT_EQ(scriptOf("vantor.errors", "StackOverflowError"), scriptOf("vantor.errors", "InvalidSWFError"));
}

// Every class of vantor.events is the only definition of its script, so the first use of
// an event class runs the scripts of its own chain and no other.
TEST_F(ApiLibraryTest, EveryClassOfTheEventsPackageHasAScriptOfItsOwn) {
    // Holds the script environments seen so far, by pointer. insert() reports false for one
    // already present, so the class that shares a script with an earlier one is named in the
    // failure.
    std::set<ScriptEnv*> scripts;
    size_t classes = 0;
    // Goes over every position of the pool and picks out the package by its namespace text, so an
    // event class that is missing from the table above is covered too.
    for (uint32_t i = 0; i < pool()->classTraits.length(); ++i) {
        Traits* type = instanceType(i);
        if (textOf(type->ns()->getURI()) != "vantor.events") continue;
        const std::string name = textOf(type->name());
        ++classes;
        EXPECT_TRUE(scripts.insert(scriptOf("vantor.events", name.c_str())).second) << name;
    }
    // Keeps the loop from passing because it matched nothing or too little. The number has to
    // change whenever a class is added to the package or taken out.
    EXPECT_EQ(classes, 71u);

    // In one toplevel, in this order: each use runs its own script and its chain's.
    struct Case {
        // The class looked up in this step; its script must not have run in any step before.
        const char* used;
        // Scripts that must have run once the lookup is done. They may include ones an earlier
        // step already ran, since the check is on state and not on who caused it.
        std::vector<const char*> run;
        // Scripts that must still be untouched after this step. As earlier steps keep their
        // effect, a class used or run before cannot be listed: after the second step Event has run
        // for good.
        std::vector<const char*> notRun;
    };
    // EventDispatcher comes last because the three steps before it expect it not to have run.
    // IOErrorEvent needs its bases TextEvent and ErrorEvent, while IMEEvent and DataEvent stay out
    // because they are not in its chain.
    for (const Case& c :
         {Case{"IEventDispatcher", {}, {"EventDispatcher", "Event"}},
          Case{"Event", {}, {"EventDispatcher", "EventPhase"}},
          Case{"IOErrorEvent", {"TextEvent", "ErrorEvent"}, {"EventDispatcher", "IMEEvent", "DataEvent"}},
          Case{"EventDispatcher", {}, {"EventPhase", "IMEEvent"}}}) {
        SCOPED_TRACE(c.used);
        // Catches a step placed too late in the list, or a script that an earlier lookup ran
        // without need.
        EXPECT_FALSE(hasRun("vantor.events", c.used));
        definition(c.used, "vantor.events");
        EXPECT_TRUE(hasRun("vantor.events", c.used));
        for (const char* name : c.run) EXPECT_TRUE(hasRun("vantor.events", name)) << name;
        for (const char* name : c.notRun) EXPECT_FALSE(hasRun("vantor.events", name)) << name;
    }
}

// A static initializer that throws fails the lookup that ran its script and leaves the
// script without a global object; the next lookup runs the script again over a new one.
TEST_F(ApiLibraryTest, AScriptWhoseStaticInitializerThrewRunsAgainWithAFreshGlobal) {
    // A log kept per thread, in which the test class's initializer leaves the global object it ran
    // with. It is taken by reference, so entries made by the lookups below show up here, and
    // cleared first so that the count starts from zero.
    std::vector<uintptr_t>& globals = ListenerLog::ofThisThread().initializerGlobals;
    globals.clear();
    // attempt() turns the script error into a result that can be inspected, so the test carries on
    // to the second lookup.
    const Outcome first = attempt([&] { return definition("FailsOnce", "test.init"); });
    EXPECT_TRUE(first.threw);
    // The null pointer is what lets the script run again: had the half-initialised global stayed,
    // the script would look as if it had run.
    EXPECT_EQ(scriptOf("test.init", "FailsOnce")->global, nullptr);
    EXPECT_TRUE(isObjectAtom(definition("FailsOnce", "test.init")));
    // Read after the second lookup, as before it there is no global object to fetch.
    ScriptObject* global = scriptOf("test.init", "FailsOnce")->global;
    // Two entries mean two runs, the failed one and the one that succeeded. It is an assertion
    // because both entries are indexed next.
    ASSERT_EQ(globals.size(), 2u);
    EXPECT_NE(globals[0], globals[1]);
    // The log holds atoms as plain integers, so the global is converted the same way. The entry of
    // the second run must be the object the script kept.
    EXPECT_EQ(globals[1], uintptr_t(global->toAtom()));
}

using ApiLibraryLoadingTest = WorkerWorldTest;

// A player core loads the library at API version 68 in a child of the builtin domain; the
// VM's parser accepts it there, binding every method and class row, and its verifier
// every script initializer.
TEST_F(ApiLibraryLoadingTest, TheParserAndVerifierAcceptTheLibraryAtVersion68InAChildDomain) {
    // Set before the parse so that verification covers the script initializers, whose flags are
    // read at the end. It is a setting of the whole core and is switched back right after the
    // attempt.
    core->verifyAll = true;
    DomainEnv* builtinEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
    // The library goes into a new domain below the builtin one, so builtin bases such as Object
    // and Error can be resolved through the parent.
    Domain* child = Domain::create(core, builtinEnv->domain());
    // Each object made here is handed to keep() before the next allocation. That order should
    // stay, because a later allocation may start a collection while a local variable is the sole
    // other holder.
    keep(Atom(child));
    // Mirrors the domains: the child's environment has the builtin environment as its parent, just
    // as the child domain has the builtin domain. The two hierarchies have to match.
    DomainEnv* childEnv = DomainEnv::create(core, child, builtinEnv);
    keep(Atom(childEnv));
    auto* codeContext = new (gc) CodeContext(childEnv, core->defaultCompatibilityFlags);
    keep(Atom(codeContext));
    auto* code = new (gc) CodeBuffer(Api::record.abc, size_t(Api::record.abcLength));
    // Sized by the method and class counts of the same library as the record, and filled from its
    // two native tables below. Both fills have to come before the parse, which takes its bindings
    // from this object.
    BlockNatives natives(core, Api::versionedURIs, &Api::record, Api::methodCount, Api::classCount);
    natives.fillMethods(Api::nativeMethods);
    natives.fillClasses(Api::nativeClasses);
    // Declared outside the lambda because attempt() takes a callable that returns an atom. The
    // environment leaves through the captured variable, and the undefined atom returned is just
    // there to satisfy the signature.
    ScriptEnv* entry = nullptr;
    const Outcome outcome = attempt([&] {
        // Passes version 68 explicitly. On the table's scale that is 728, above the highest
        // version a row names, 723 for DeviceRotationEvent.
        entry = core->handleActionBlock(code, toplevel, child, codeContext, ApiVersion(68), &natives);
        return kUndefinedAtom;
    });
    // Comes before the assertion, which leaves the test on failure and would skip the reset.
    core->verifyAll = false;
    // If the parse threw, entry is still null and the lines below could not use it; the error's
    // message goes into the failure.
    ASSERT_FALSE(outcome.threw) << outcome.error.message;
    // Taken from the entry script of this parse and not from the toplevel's manifest, so the
    // checks concern the copy loaded into the child domain.
    PoolObject* pool = entry->method()->pool();
    EXPECT_EQ(pool->classTraits.length(), Api::classCount);
    // Makes sure the loop below visits the expected number of scripts; over an empty list it would
    // pass without checking anything.
    ASSERT_EQ(pool->scriptTraits.length(), Api::scriptCount);
    // Looks at every script, including those whose initializer nothing here has asked for, and
    // adds the script's index to a failure.
    for (uint32_t i = 0; i < pool->scriptTraits.length(); ++i)
        EXPECT_TRUE(pool->scriptTraits.get(i)->init()->hasFlag(MethodInfo::kVerified)) << i;
}

}  // namespace
}  // namespace Quenvar
