/*
 * Marks the public interface for export while FINGERIO_BUILDING is defined.
 */
#ifndef FINGERIO_EXPORT_H
#define FINGERIO_EXPORT_H

#if defined(FINGERIO_BUILDING)
/* Keeps marked symbols visible even under -fvisibility=hidden. */
#define FINGERIO_API __attribute__((visibility("default")))
#else
#define FINGERIO_API
#endif

#endif
