package velnor;

/** A velnor function failed: which one, its code, the code's name and message, the printer. */
public class VelnorException extends RuntimeException {
    private static final long serialVersionUID = 1L;
    private final String function;
    private final int code;
    private final ResultCode resultCode;
    private final String printer;

    public VelnorException(String function, int code, String printer) {
        super(describe(function, code, printer));
        this.function = function;
        this.code = code;
        this.resultCode = ResultCode.of(function, code);
        this.printer = printer;
    }

    private static String describe(String function, int code, String printer) {
        ResultCode row = ResultCode.of(function, code);
        return function + " failed: " + code + " "
            + (row == null ? "unknown code: no message" : row.name() + ": " + row.message())
            + (printer == null ? "" : " (printer \"" + printer + "\")");
    }

    public String function() { return function; }

    public int code() { return code; }

    /** The code's row (name() and message()), or null for a number the table lacks. */
    public ResultCode resultCode() { return resultCode; }

    public String printer() { return printer; }
}
