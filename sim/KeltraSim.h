/* Control interface of the simulated GenTL producer (KeltraSim.cti).
 *
 * Exported beside the GenTL functions; bind them with dlsym. Every function
 * returns a GenTL status: GC_ERR_NOT_INITIALIZED before GCInitLib,
 * GC_ERR_INVALID_ID for an unknown interface, camera or function name,
 * GC_ERR_INVALID_PARAMETER for a null pointer. They may be called from any
 * thread at any time while the producer is initialised.
 *
 * Default set-up (no configuration file): the interface "GEV-0" (type "GEV")
 * with the cameras "SimCam-GEV-1" (description as ZIP in camera memory) and
 * "SimCam-GEV-2" (plain XML in camera memory), and the interface "U3V-0" (type
 * "U3V") with the camera "SimCam-U3V-1" (description as a "File:///" URL).
 * Device modules describe themselves through "File:///", the system and
 * stream modules through plain "Local:", interfaces through ZIP ("GEV-0") or
 * plain "Local:" ("U3V-0"). Built-in cameras start at 640 x 480 Mono8, 30 Hz.
 *
 * Configuration file: its path in the environment variable KELTRA_SIM_CONFIG,
 * read by GCInitLib (an unreadable or invalid file makes it fail with
 * GC_ERR_INVALID_PARAMETER). Relative paths are taken from the file's folder.
 *
 *   <KeltraSim tlType="GEV" vendor="..." model="..." version="..."
 *              versionMajor="1" versionMinor="5" customType="...">
 *     <Interface id="GEV-0" tlType="GEV" displayName="..." info="..." url="zip">
 *       <Camera id="Cam1" gigE="true" vendor="..." model="..." serial="..."
 *               version="..." userName="..." access="ReadWrite"
 *               width="640" height="480" sensorWidth="1280" sensorHeight="1024"
 *               pixelFormat="Mono8" frameRate="30" exposureTime="1000"
 *               testPattern="FrameCounter" chunk="false" freeRun="false"
 *               url="local" description="own.xml" memory="own.bin"
 *               descriptionAddress="0x90000"/>
 *     </Interface>
 *   </KeltraSim>
 *
 * Every attribute but the ids is optional. tlType, versionMajor/Minor and
 * customType (GCGetInfo info 1000) set what the producer reports. url is
 * "local", "zip" or "file": how that module's description is offered.
 * exposureTime in us; testPattern: "FrameCounter" (the byte pattern below),
 * "GreyRamp", "ColorBars" or "MovingBar" (pictures whose brightness follows
 * ExposureTime and Gain), also the camera feature TestPattern.
 * access: "ReadWrite", "ReadOnly", "NoAccess", "Busy" or a number
 * (DEVICE_ACCESS_STATUS_*). pixelFormat: "Mono8", "Mono16", "RGB8" or a number.
 * gigE (default: interface type "GEV") selects big-endian registers and the
 * GigE Vision packet-size feature. description replaces the built-in camera by
 * any camera's XML (".xml" or ".zip"); memory is then the initial register
 * image, served as plain memory, and the frame settings come from the
 * attributes; descriptionAddress places a "Local:" description in that memory
 * (default: behind the image, at least 0x80000).
 *
 * Frames come at ResultingFrameRate (AcquisitionFrameRate, at most
 * 1 / ExposureTime) on absolute deadlines. The user's page on all of this is
 * sim/simulator.md (installed as share/doc/keltrac/simulator.md).
 *
 * Built-in camera registers (see SimCameraRegisters.h): the GigE Vision
 * bootstrap registers in network byte order (IP configuration 0x14, current
 * IP/subnet/gateway 0x24/0x34/0x44, persistent 0x64C/0x65C/0x66C, user name
 * 0xE8, 16 bytes; 0x10008 accepts writes) and the feature area from 0x20000,
 * big-endian on GigE Vision cameras, little-endian otherwise.
 *
 * Build variants (same folder, KTR_SIM_DIR in CMake): KeltraSim.cti (all),
 * KeltraSim_NoUnion (no Union* functions), KeltraSim_NoInitLibEx,
 * KeltraSim_NoChunkData (no DSGetBufferChunkData), KeltraSim_NoDSGetInfo,
 * KeltraSim_NoCloseLib, KeltraSim_NoInfoAndRevoke (no DSGetBufferInfoAndRevoke),
 * KeltraSim_NoInfoRecord (neither that nor the buffer infos 1000 and 1001), KeltraSim_V13 (GenTL 1.3: no parent and part
 * functions), KeltraSim_V14 (1.4: parents, no parts), KeltraSim_NoParents
 * (1.5 with parts but without parents), KeltraSim_CL (type "CL", model
 * "KeltraSim CL Config producer"), KeltraSim_Custom (type "Custom", info 1000
 * "CSI-2"), KeltraSim_USB3 (type "USB3", GenTL 1.3). */
#ifndef KELTRA_SIM_H
#define KELTRA_SIM_H

#include "gentl/GenTL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modules for KSimGetPortRegister. */
#define KSIM_MODULE_SYSTEM 0    /* id ignored */
#define KSIM_MODULE_INTERFACE 1 /* id = interface id; the interface must be open */
#define KSIM_MODULE_CAMERA 2    /* id = camera id: the camera's own registers */

/* Plug or unplug a configured camera. Fires the discovery event (type 1001,
 * "what" 1, data bit 0 = present) on its interface when registered; the device
 * list changes at the next IFUpdateDeviceList. An unplugged open camera answers
 * GC_ERR_IO on its port. */
GC_ERROR KSimPlugCamera(const char *cameraId);
GC_ERROR KSimUnplugCamera(const char *cameraId);
/* Adds a new built-in camera to an interface (of the interface's technology) and plugs it;
 * an id already in use answers GC_ERR_RESOURCE_IN_USE. Null or empty model and serial keep
 * the built-in ones. */
GC_ERROR KSimAddCamera(const char *interfaceId, const char *cameraId, const char *model, const char *serial);
/* Plug or unplug an interface: fires event 1000 on the system module (entry: the interface id);
 * the list changes at the next TLUpdateInterfaceList. */
GC_ERROR KSimPlugInterface(const char *interfaceId);
GC_ERROR KSimUnplugInterface(const char *interfaceId);
/* Adds a new interface without cameras and plugs it; an id already in use answers
 * GC_ERR_RESOURCE_IN_USE. */
GC_ERROR KSimAddInterface(const char *interfaceId, const char *tlType);

/* Sends a camera event on the open camera's remote-device event (type 4):
 * event id (40000 + n, 65534 overflow, 65535 error), block id, time stamp and
 * optional extra data (at most 496 bytes). GC_ERR_NOT_AVAILABLE when the camera
 * is not open or the event is not registered. */
GC_ERROR KSimFireCameraEvent(const char *cameraId, uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                             const void *data, size_t size);
/* Sends the bytes as they are (any size up to the event size, even one too short
 * for an event packet) on the open camera's remote-device event. */
GC_ERROR KSimFireRawCameraEvent(const char *cameraId, const void *packet, size_t size);
/* Sends a feature-invalidate event (type 2) for a feature name on the open
 * camera's device module (onStream 0) or stream module (onStream 1). */
GC_ERROR KSimFireFeatureInvalidate(const char *cameraId, int onStream, const char *featureName);
/* Sends a discovery event on an open interface: "what", "data" and a device id.
 * GC_ERR_NOT_AVAILABLE when the interface is not open or its event 1001 not registered. */
GC_ERROR KSimFireDiscovery(const char *interfaceId, uint32_t what, uint32_t data, const char *deviceId);

/* The next count calls of the named GenTL function fail with status (count 0 disarms),
 * without any effect. The arming survives GCCloseLib, so GCInitLib can be made to fail.
 * GCGetLastError is counted but never fails. */
GC_ERROR KSimFailNextCalls(const char *functionName, uint32_t count, GC_ERROR status);
/* While enable is non-zero, "TLGetNumInterfaces" or "IFGetNumDevices" (on every
 * system or interface) answers count instead of the real number; the ids behind the
 * real ones stay unknown (GC_ERR_INVALID_INDEX). enable 0 restores the real count.
 * Other names answer GC_ERR_INVALID_ID. Like the failure arming, it survives
 * GCCloseLib. */
GC_ERROR KSimSetReportedCount(const char *functionName, int enable, uint32_t count);
/* Calls of the named function since GCInitLib (or the last reset). */
GC_ERROR KSimGetCallCount(const char *functionName, uint64_t *count);
GC_ERROR KSimResetCallCounts(void);

/* Every port access of the camera answers GC_ERR_TIMEOUT while timedOut is non-zero. */
GC_ERROR KSimSetCameraTimeout(const char *cameraId, int timedOut);
/* Changes the access status reported for the camera (DEVICE_ACCESS_STATUS_*); fires
 * the discovery event with "what" 3 (data bit 0 = free to open). */
GC_ERROR KSimSetCameraAccessStatus(const char *cameraId, int32_t status);
/* Free-running cameras deliver as fast as buffers are queued, ignoring the frame rate. */
GC_ERROR KSimSetCameraFreeRunning(const char *cameraId, int freeRunning);
/* The camera's next count frames are delivered incomplete (half the lines). */
GC_ERROR KSimInjectIncompleteFrames(const char *cameraId, uint32_t count);

/* Reads what was last written to a register of a module port, e.g. the force-IP
 * and action-command registers of the system port, the discovery registers of a
 * GigE Vision interface port, or any camera register (raw memory, no side
 * effects, also while the camera times out). GC_ERR_NOT_AVAILABLE when the
 * system module or the interface is not open, GC_ERR_INVALID_ADDRESS for an
 * address that is not such a register or a size beyond it. */
GC_ERROR KSimGetPortRegister(int module, const char *id, uint64_t address, void *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* KELTRA_SIM_H */
