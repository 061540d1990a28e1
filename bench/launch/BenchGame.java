import java.nio.file.*;

/** Writes "started" into the file named by its first argument as soon as main runs, then waits. */
public class BenchGame {
    public static void main(String[] args) throws Exception {
        String marker = args.length > 0 ? args[0] : "bench-started";
        Files.write(Paths.get(marker), "started".getBytes());
        Thread.sleep(60_000);
    }
}
