/* musl's libm.h asks <endian.h> for the byte order. */
#ifndef SQH_MUSL_ENDIAN_H
#define SQH_MUSL_ENDIAN_H
#define __LITTLE_ENDIAN __ORDER_LITTLE_ENDIAN__
#define __BIG_ENDIAN __ORDER_BIG_ENDIAN__
#define __BYTE_ORDER __BYTE_ORDER__
#endif
