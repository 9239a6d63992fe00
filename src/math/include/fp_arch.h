/* musl's architecture hooks for libm: none (its generic ones). */
