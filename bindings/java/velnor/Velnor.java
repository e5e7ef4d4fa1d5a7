// Loads the library for the generated VelnorLibrary interface.
package velnor;

import com.sun.jna.DefaultTypeMapper;
import com.sun.jna.Function;
import com.sun.jna.Library;
import com.sun.jna.Memory;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;
import com.sun.jna.ToNativeContext;
import com.sun.jna.ToNativeConverter;
import java.nio.charset.Charset;
import java.util.HashMap;
import java.util.Map;

/** The loaded library and how it was found. */
public final class Velnor {
    private Velnor() {}

    /**
     * The encoding of every text argument: ISO-8859-1 (each character below U+0100 one byte)
     * unless the system property velnor.encoding names another, such as windows-1252.
     */
    public static final String ENCODING = System.getProperty("velnor.encoding", "ISO-8859-1");

    /** The library's functions, loaded when this class is first used. */
    public static final VelnorLibrary LIBRARY = load(libraryName());

    /**
     * The system property velnor.library, else the environment variable VELNOR_LIBRARY (a path),
     * else velnor.dll on Windows and libvelnor.so.2 elsewhere.
     */
    static String libraryName() {
        String name = System.getProperty("velnor.library", System.getenv("VELNOR_LIBRARY"));
        if (name != null && !name.isEmpty()) return name;
        return System.getProperty("os.name").startsWith("Windows") ? "velnor" : "libvelnor.so.2";
    }

    /** Loads the library at name (a path, or a name the platform's loader searches for). */
    public static VelnorLibrary load(String name) {
        Map<String, Object> options = new HashMap<>();
        // JNA passes a String argument in its own default encoding whatever the library's
        // options say: the mapper gives each one the bytes of ENCODING, zero-terminated.
        DefaultTypeMapper mapper = new DefaultTypeMapper();
        mapper.addToNativeConverter(String.class, new EightBitText(Charset.forName(ENCODING)));
        options.put(Library.OPTION_TYPE_MAPPER, mapper);
        // 32-bit Windows exports every function as __stdcall; elsewhere there is one convention.
        if (Platform.isWindows() && !Platform.is64Bit()) {
            options.put(Library.OPTION_CALLING_CONVENTION, Function.ALT_CONVENTION);
        }
        return Native.load(name, VelnorLibrary.class, options);
    }

    private static final class EightBitText implements ToNativeConverter {
        private final Charset charset;

        EightBitText(Charset charset) { this.charset = charset; }

        @Override
        public Object toNative(Object value, ToNativeContext context) {
            if (value == null) return null;
            byte[] bytes = ((String) value).getBytes(charset);
            Memory memory = new Memory(bytes.length + 1);
            memory.write(0, bytes, 0, bytes.length);
            memory.setByte(bytes.length, (byte) 0);
            return memory;
        }

        @Override
        public Class<?> nativeType() { return Pointer.class; }
    }
}
